// The objects of the web runtimes' signals, as any process on the bus may
// send them.
#include "FuzzCheck.hpp"
#include "manager/catalogue/WebSignalObjects.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string object(reinterpret_cast<const char*>(data), size);
    // What is taken is exactly what a runtime would have sent for it.
    if (auto announcement = parseDidLaunchObject(object))
        FUZZ_CHECK(parseDidLaunchObject(announcement->id.uuidString() + "|" + std::to_string(announcement->pid))
            == announcement);
    if (auto id = parseDidTerminateObject(object))
        FUZZ_CHECK(parseDidTerminateObject(id->uuidString()) == id);
    return 0;
}
