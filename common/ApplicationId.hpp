#pragma once

#include <string>
#include <string_view>

namespace oskel {

// Glossary. The bundle identifier ("com.norvane.oskel.p.0f3a…") names an
// instance in its Info.plist and stays exactly as written there. The desktop
// matches a running window to its menu entry by another name, the
// application id: the GApplication and D-Bus name of the web runtime, the
// Wayland app id and X11 window class of its windows, the desktop entry's file
// name ("<application id>.desktop"), its StartupWMClass and its icon name.
// D-Bus names forbid an element that starts with a digit, and an instance's
// last element is 32 hexadecimal digits that often does, so such an element
// gets the letter "x" in front; characters outside [A-Za-z0-9_-] become "_"
// and empty elements "_". Every program that names an instance to the desktop
// uses this one mapping, so they all agree.
std::string applicationIdForBundleIdentifier(std::string_view bundleIdentifier);

} // namespace oskel
