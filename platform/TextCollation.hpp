#pragma once

#include <string_view>

namespace oskel::platform {

// Compares two UTF-8 texts the way the desktop's file manager orders names:
// by the rules of the user's language, with runs of digits compared by their
// numeric value ("App 2" before "App 10"). Negative, zero or positive like
// strcmp. Safe to call from any thread.
int localizedStandardCompare(std::string_view first, std::string_view second);

} // namespace oskel::platform
