#pragma once

#include <memory>
#include <optional>
#include <string>

namespace oskel::platform {

// The system's general pasteboard (clipboard), as far as pictures go.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // The encoded bytes of the first picture on the pasteboard, or nothing.
    virtual std::optional<std::string> imageData() = 0;
};

// The general pasteboard of this process. Until a windowing layer installs
// its own, it is one that never holds a picture (reading the clipboard needs
// a display connection that only the window layer owns).
Pasteboard& generalPasteboard();
void installGeneralPasteboard(std::unique_ptr<Pasteboard> pasteboard);

} // namespace oskel::platform
