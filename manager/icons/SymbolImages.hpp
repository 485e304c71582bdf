#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

typedef struct _cairo cairo_t;

namespace oskel {

// System symbol names ("star.fill", "globe") and the freedesktop symbolic
// icon that stands for each on this desktop.
struct SymbolMapping {
    std::string_view symbolName;
    std::string_view iconName; // without the "-symbolic.svg" suffix
};

std::span<const SymbolMapping> symbolTable();

// The symbolic icon file for a system symbol name, from the Adwaita and
// hicolor themes in the system's data folders; nothing for a name that is
// not in the table or whose icon is not installed.
std::optional<std::filesystem::path> symbolImagePath(std::string_view symbolName);

// Draws the symbol in one flat colour, fitted into the square of `side`
// pixels centred on (centerX, centerY). False, with nothing drawn, when the
// symbol is unknown or its artwork cannot be read.
bool drawSymbol(cairo_t* context, std::string_view symbolName, double centerX, double centerY, double side, double red,
    double green, double blue);

} // namespace oskel
