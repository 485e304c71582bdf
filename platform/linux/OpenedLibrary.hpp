#pragma once

#include <dlfcn.h>
#include <optional>
#include <type_traits>

namespace oskel::platform {

// A library opened at run time instead of linked: the program starts without
// it (and the libraries it brings), and loads it the first time it is needed.
// Functions are looked up by name into typed pointers; complete() says
// whether the library opened and every function was found.
class OpenedLibrary {
public:
    explicit OpenedLibrary(const char* soname)
        : m_handle(::dlopen(soname, RTLD_NOW | RTLD_LOCAL))
        , m_complete(m_handle != nullptr)
    {
    }

    template <typename Function> void find(Function& function, const char* name)
    {
        function = m_handle ? reinterpret_cast<std::remove_reference_t<Function>>(::dlsym(m_handle, name)) : nullptr;
        m_complete = m_complete && function;
    }

    bool complete() const { return m_complete; }

private:
    void* m_handle;
    bool m_complete;
};

// The functions `find(opened, functions)` looks up in `soname`, opened once
// for the whole program on first use. Nothing when the library or one of the
// functions is missing.
template <typename Functions, typename Find> const Functions* openedOnce(const char* soname, Find find)
{
    static const std::optional<Functions> library = [&]() -> std::optional<Functions> {
        OpenedLibrary opened(soname);
        Functions functions;
        find(opened, functions);
        if (!opened.complete())
            return std::nullopt;
        return functions;
    }();
    return library ? &*library : nullptr;
}

} // namespace oskel::platform
