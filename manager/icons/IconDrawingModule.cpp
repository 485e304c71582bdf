// The icon stack's side of IconDrawing: the entry point the program looks up
// after opening the module.
#include "manager/icons/CustomIconImage.hpp"
#include "manager/icons/IconDrawing.hpp"
#include "manager/icons/IconRenderer.hpp"

namespace oskel {

namespace {

    class Drawing final : public IconDrawing {
    public:
        std::optional<std::string> writeIcon(const Instance& instance, const std::filesystem::path& url) const override
        {
            return IconRenderer().writeIcon(baseIcon(instance), instance.icon, instance.name, url);
        }

        std::optional<std::string> renderPng(int size, const Instance& instance) const override
        {
            return IconRenderer().renderPng(size, std::nullopt, instance.icon, instance.name);
        }
    };

} // namespace

} // namespace oskel

extern "C" __attribute__((visibility("default"))) const oskel::IconDrawing* oskelIconDrawing()
{
    static const oskel::Drawing drawing;
    return &drawing;
}
