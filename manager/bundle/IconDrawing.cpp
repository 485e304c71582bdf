#include "manager/icons/IconDrawing.hpp"

#include "platform/MainBundle.hpp"

#include <dlfcn.h>
#include <stdexcept>

namespace oskel {

namespace {

    constexpr const char* moduleName = "liboskel_icons.so";

    const IconDrawing* openIconDrawing()
    {
        // Linked in already (tests, benchmarks): that copy serves.
        void* handle = ::dlopen(moduleName, RTLD_NOW | RTLD_NOLOAD);
        if (!handle) {
            if (auto bundle = mainBundleURL())
                handle = ::dlopen((*bundle / "Contents" / "Frameworks" / moduleName).c_str(), RTLD_NOW | RTLD_LOCAL);
        }
        if (!handle)
            handle = ::dlopen(moduleName, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            throw std::runtime_error(std::string("Icons cannot be drawn: ") + ::dlerror() + ".");
        auto entry = reinterpret_cast<decltype(&oskelIconDrawing)>(::dlsym(handle, "oskelIconDrawing"));
        if (!entry)
            throw std::runtime_error(std::string("Icons cannot be drawn: ") + ::dlerror() + ".");
        return entry();
    }

} // namespace

const IconDrawing& iconDrawing()
{
    // Opened once, by whichever thread draws first; after a failure the next
    // build that draws tries again.
    static const IconDrawing* drawing = openIconDrawing();
    return *drawing;
}

} // namespace oskel
