#pragma once

#include "manager/catalogue/Instance.hpp"

#include <optional>
#include <string>
#include <vector>

namespace oskel::ui {

// What a card shows besides its icon and name.

// The line under the name: an app instance's target name (or its bundle
// identifier), a web instance's host (or its whole address).
std::optional<std::string> cardCaption(const Instance& instance);

// A small label: a text, a symbol, or both, with the text shown on hover.
struct Tag {
    std::optional<std::string> text;
    std::optional<std::string> symbol;
    std::optional<std::string> help;

    bool operator==(const Tag&) const = default;
};

// The language tag ("DE", with "Language: German" on hover), then the
// appearance tag (a sun or a moon; none for the system's appearance).
std::vector<Tag> cardTags(const Instance& instance);

struct SeparationBadge {
    std::string text;
    std::string symbol;
    std::string help;

    bool operator==(const SeparationBadge&) const = default;
};

SeparationBadge separationBadge(SeparationLevel level);

// The round button shown while the pointer is over a card.
struct HoverButton {
    std::string symbol;
    std::string help;
};
HoverButton hoverButton(bool running);

// One entry of a card's context menu.
struct CardMenuEntry {
    enum class Action {
        launch,
        quit,
        edit,
        duplicate,
        showInFinder,
        showDataFolder,
        toggleWorkspace,
        requestDelete,
        separator,
        submenu,
    };
    Action action;
    std::string title;
    bool destructive = false;
    bool checked = false; // a workspace the instance belongs to
    Uuid workspaceID; // toggleWorkspace
    std::vector<CardMenuEntry> entries; // submenu

    bool operator==(const CardMenuEntry&) const = default;
};

std::vector<CardMenuEntry> cardMenu(const Instance& instance, bool running, const std::vector<Workspace>& workspaces);

} // namespace oskel::ui
