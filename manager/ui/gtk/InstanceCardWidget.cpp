/*
 * A grid card for one instance that can be rebound: the constructor builds its widgets and wiring
 * once, show() binds it to an instance (name, caption, tags, separation badge, running state), and
 * setIcon sets its picture separately. The hover button and right-click both report the currently
 * bound id through the handlers given at construction. The hover button's icon, tooltip and
 * visibility are recomputed from the hover and running flags whenever either changes.
 */
#include "InstanceCardWidget.hpp"

#include "Widgets.hpp"
#include "manager/ui/InstanceCardContent.hpp"

namespace oskel::ui::gtk {

InstanceCardWidget::InstanceCardWidget(Handlers handlers)
    : m_handlers(std::move(handlers))
{
    add_css_class("instance-card");
    m_column.set_margin(10);
    m_column.set_halign(Gtk::Align::CENTER);
    m_icon.set_size_request(72, 72);
    m_icon.set_can_shrink(true);
    m_icon.set_content_fit(Gtk::ContentFit::CONTAIN);
    m_icon.set_halign(Gtk::Align::CENTER);
    m_column.append(m_icon);

    m_dot.set_size_request(11, 11);
    m_dot.set_halign(Gtk::Align::CENTER);
    m_dot.set_valign(Gtk::Align::CENTER);
    m_dot.add_css_class("running-dot");
    m_dot.set_tooltip_text(tr("Running"));
    setAccessibleLabel(m_dot, tr("Running"));
    m_column.append(m_dot);

    m_name.add_css_class("heading");
    m_name.set_ellipsize(Pango::EllipsizeMode::END);
    m_name.set_max_width_chars(18);
    m_column.append(m_name);
    m_caption.add_css_class("caption");
    m_caption.add_css_class("dim-label");
    m_caption.set_ellipsize(Pango::EllipsizeMode::END);
    m_caption.set_max_width_chars(20);
    m_column.append(m_caption);
    m_tags.set_halign(Gtk::Align::CENTER);
    m_column.append(m_tags);
    m_badge.set_halign(Gtk::Align::CENTER);
    m_badge.add_css_class("separation-badge");
    m_badge.append(m_badgeIcon);
    m_badgeText.add_css_class("caption");
    m_badge.append(m_badgeText);
    m_column.append(m_badge);
    set_child(m_column);

    m_hoverButton.add_css_class("circular");
    m_hoverButton.add_css_class("osd");
    m_hoverButton.set_halign(Gtk::Align::END);
    m_hoverButton.set_valign(Gtk::Align::START);
    m_hoverButton.set_margin(4);
    // Hidden until the pointer enters the card.
    m_hoverButton.set_visible(false);
    m_hoverButton.signal_clicked().connect([this] {
        // Reads m_id when clicked, so it acts on whichever instance show() bound last.
        if (m_handlers.launchOrQuit)
            m_handlers.launchOrQuit(m_id);
    });
    add_overlay(m_hoverButton);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) {
        // Enter and leave only flip the flag; updateHoverButton decides what shows.
        m_hovered = true;
        updateHoverButton();
    });
    motion->signal_leave().connect([this] {
        m_hovered = false;
        updateHoverButton();
    });
    add_controller(motion);

    auto secondary = Gtk::GestureClick::create();
    // Only the secondary button opens the menu.
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this](int, double x, double y) {
        if (m_handlers.contextMenu)
            m_handlers.contextMenu(m_id, *this, x, y);
    });
    add_controller(secondary);
}

void InstanceCardWidget::setTooltip(Gtk::Widget& widget, const std::string& text)
{
    // Setting a tooltip asks the X server where the pointer is; cards are
    // bound by the hundred while a grid fills, so only a change is set.
    if (widget.get_tooltip_text().raw() != text)
        widget.set_tooltip_text(text);
}

void InstanceCardWidget::show(const Instance& instance, bool running)
{
    m_id = instance.id;
    m_name.set_text(instance.name);
    setAccessibleLabel(*this, instance.name);
    auto caption = cardCaption(instance);
    m_caption.set_text(caption.value_or(""));
    m_caption.set_visible(caption.has_value());

    // The previous instance's tags are removed first.
    while (auto* child = m_tags.get_first_child())
        m_tags.remove(*child);
    for (const auto& tag : cardTags(instance)) {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
        box->add_css_class("tag");
        if (tag.symbol)
            box->append(*makeSymbolImage(*tag.symbol));
        if (tag.text) {
            auto* label = Gtk::make_managed<Gtk::Label>(*tag.text);
            label->add_css_class("caption");
            box->append(*label);
        }
        // Goes through setTooltip, so an unchanged tooltip is not set again.
        if (tag.help)
            setTooltip(*box, *tag.help);
        m_tags.append(*box);
    }
    // The tag row hides when the instance has no tags.
    m_tags.set_visible(m_tags.get_first_child() != nullptr);

    // The badge is chosen from the instance's family through its separation level.
    auto badge = separationBadge(separationLevel(instance.family));
    m_badgeIcon.set_from_icon_name(iconNameForSymbol(badge.symbol));
    m_badgeText.set_text(badge.text);
    setTooltip(m_badge, badge.help);
    // Called last; it also refreshes the hover button for the new state.
    setRunning(running);
}

void InstanceCardWidget::setRunning(bool running)
{
    m_running = running;
    // The dot shows only while running.
    m_dot.set_visible(running);
    updateHoverButton();
}

void InstanceCardWidget::setIcon(const Glib::RefPtr<Gdk::Texture>& texture) { m_icon.set_paintable(texture); }

void InstanceCardWidget::updateHoverButton()
{
    auto button = hoverButton(m_running);
    m_hoverButton.set_icon_name(iconNameForSymbol(button.symbol));
    setTooltip(m_hoverButton, button.help);
    setAccessibleLabel(m_hoverButton, button.help);
    // Visibility follows hovering alone; the icon and tooltip follow the running state.
    m_hoverButton.set_visible(m_hovered);
}

} // namespace oskel::ui::gtk
