// The entitlements of a Mach-O executable, thin or universal, from raw bytes.
#include "manager/inspection/MachOEntitlements.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)oskel::entitlementsPropertyList(bytes);
    (void)oskel::hasSandboxEntitlement(bytes);
    return 0;
}
