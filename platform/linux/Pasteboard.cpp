/*
 * Keeps one process-wide pasteboard in a function-local static that starts as a placeholder whose
 * imageData always gives nothing; installGeneralPasteboard replaces it, ignoring null, and
 * generalPasteboard returns whichever is installed.
 */
#include "platform/Pasteboard.hpp"

namespace oskel::platform {

namespace {

    class EmptyPasteboard final : public Pasteboard {
    public:
        std::optional<std::string> imageData() override { return std::nullopt; }
    };

    std::unique_ptr<Pasteboard>& installed()
    {
        static std::unique_ptr<Pasteboard> pasteboard = std::make_unique<EmptyPasteboard>();
        return pasteboard;
    }

} // namespace

Pasteboard& generalPasteboard() { return *installed(); }

void installGeneralPasteboard(std::unique_ptr<Pasteboard> pasteboard)
{
    if (pasteboard)
        installed() = std::move(pasteboard);
}

} // namespace oskel::platform
