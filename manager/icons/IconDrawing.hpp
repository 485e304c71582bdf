#pragma once

#include "manager/catalogue/Instance.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace oskel {

// What a build asks of the icon stack (drawing, fonts, picture and icon
// files). The stack and the libraries under it (cairo, pango with
// fontconfig, librsvg) are a module of their own that the program opens the
// first time it draws, so that the many commands which draw nothing start
// without loading them.
class IconDrawing {
public:
    // Counts changes to how icons are drawn: a new value makes every rebuild
    // draw its icon again instead of keeping the one it finds.
    static constexpr int drawingVersion = 1;

    virtual ~IconDrawing() = default;

    // The instance's icon file (ICNS), drawn on the original app's icon as the
    // instance's theme wants it. Returns the 512-pixel frame's PNG as written
    // (see IconRenderer::writeIcon), nothing when that frame was left out.
    // Raises FileError.
    virtual std::optional<std::string> writeIcon(const Instance& instance, const std::filesystem::path& url) const = 0;

    // The icon as a PNG of `size` pixels, drawn without the original app's
    // icon (a web instance's picture). Nothing when it cannot be drawn.
    virtual std::optional<std::string> renderPng(int size, const Instance& instance) const = 0;
};

// The icon stack, opened on first use: the module linked into the program
// (tests and benchmarks link it), else the one in the program's bundle
// ("Contents/Frameworks"). Raises std::runtime_error when it cannot be opened.
const IconDrawing& iconDrawing();

} // namespace oskel

// The module's entry point.
extern "C" const oskel::IconDrawing* oskelIconDrawing();
