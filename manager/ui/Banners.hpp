#pragma once

#include "manager/catalogue/Instance.hpp"

#include <optional>
#include <string>
#include <vector>

namespace oskel::ui {

// A notice above the grid: a symbol in its tint, a text and buttons.
struct Banner {
    enum class Kind { update, outputFolder, outdated };
    enum class Action { skipUpdate, downloadUpdate, chooseFolder, updateAll };
    enum class Tint { accent, orange, blue };

    struct Button {
        std::string title;
        Action action;
        bool operator==(const Button&) const = default;
    };

    Kind kind;
    std::string symbol;
    Tint tint;
    std::string text;
    std::vector<Button> buttons;

    bool operator==(const Banner&) const = default;
};

// What the banners depend on, read from the update checker and the store.
struct BannerInputs {
    std::optional<std::string> availableVersion; // a release is on offer
    bool hasOutputFolder = false;
    std::size_t outdatedCount = 0;
};

// The banners whose condition holds, in their fixed order.
std::vector<Banner> banners(const BannerInputs& inputs);

// The question asked before an instance is moved to the Trash.
struct DeleteConfirmation {
    std::string title;
    std::string confirmButton;
    std::string message;
};

DeleteConfirmation deleteConfirmation(const Instance& instance);

} // namespace oskel::ui
