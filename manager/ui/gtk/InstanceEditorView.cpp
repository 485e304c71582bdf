/*
 * Builds the inspector column for one instance from an InstanceEditor. The scrolling form holds
 * the shared identity, behaviour and advanced sections, plus a sign-in links section driven by the
 * editor's linkRouting(). A fixed bottom bar carries Launch or Quit, the Workspaces popover, the
 * restart caption, Revert and Save. The editor's changed signal re-runs refresh for the bar, and
 * the link section's own signal re-runs refreshLinkRouting. The constructor runs both refreshes
 * and builds the workspace menu once, so the view starts out matching the editor.
 */
#include "InstanceEditorView.hpp"

#include "WidgetSupport.hpp"
#include "manager/ui/Localization.hpp"

namespace oskel::ui {

InstanceEditorView::InstanceEditorView(UiServices& services, const Instance& instance)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , m_services(services)
    , m_editor(services, instance)
{
    add_css_class("oskel-inspector");
    m_content.set_margin(16);
    auto& form = m_editor.form();
    m_content.append(*Gtk::make_managed<IdentitySectionView>(form));
    m_content.append(*Gtk::make_managed<BehaviorSectionView>(form, services.compatibility));

    m_linkSection.append(*makeLabel(tr("Sign-in Links"), { "heading" }, false));
    auto* linkBody = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    linkBody->add_css_class("card");
    auto* linkRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    auto* linkLabel = makeLabel(tr("Send sign-in links to the right copy"), {}, true);
    linkLabel->set_hexpand(true);
    setAccessibleLabel(m_linkSwitch, tr("Send sign-in links to the right copy"));
    m_linkSwitch.set_valign(Gtk::Align::CENTER);
    // m_updating is raised while refreshLinkRouting sets the switch, so showing the section's
    // state is never sent back as a user toggle.
    m_linkSwitch.property_active().signal_changed().connect([this] {
        if (!m_updating)
            m_editor.linkRouting().setOn(m_linkSwitch.get_active());
    });
    linkRow->append(*linkLabel);
    linkRow->append(m_linkSwitch);
    linkBody->append(*linkRow);
    // The caption and error labels are managed by linkBody; the members only point at them, so
    // refreshLinkRouting can change their text.
    m_linkCaption = makeLabel("", { "caption", "dim-label" });
    linkBody->append(*m_linkCaption);
    m_linkError = makeLabel("", { "caption", "error" });
    linkBody->append(*m_linkError);
    m_linkSection.append(*linkBody);
    m_content.append(m_linkSection);
    m_content.append(*Gtk::make_managed<AdvancedSectionView>(form));

    m_scroller.set_child(m_content);
    m_scroller.set_vexpand(true);
    // With no horizontal scrolling, the form is fitted to the column's width and scrolls only
    // vertically.
    m_scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    append(m_scroller);

    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    bar->set_margin(10);
    auto* launchContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    launchContent->append(m_launchSymbol);
    launchContent->append(m_launchTitle);
    m_launch.set_child(*launchContent);
    m_launch.signal_clicked().connect([this] { m_editor.launchOrQuit(); });
    m_workspaces.set_label(tr("Workspaces"));
    setAccessibleLabel(m_workspaces, tr("Workspaces"));
    m_workspaces.set_popover(m_workspacePopover);
    // The menu is rebuilt each time the popover opens, so its ticks follow the editor's current
    // workspace membership.
    m_workspacePopover.signal_show().connect([this] { rebuildWorkspaceMenu(); });
    m_restartCaption = makeLabel("", { "caption", "dim-label" });
    m_restartCaption->set_hexpand(true);
    m_revert.set_label(tr("Revert"));
    m_revert.signal_clicked().connect([this] { m_editor.revert(); });
    m_save.set_label(tr("Save"));
    m_save.add_css_class("suggested-action");
    m_save.signal_clicked().connect([this] { m_editor.save(); });
    bar->append(m_launch);
    bar->append(m_workspaces);
    bar->append(*m_restartCaption);
    bar->append(m_revert);
    bar->append(m_save);
    append(*Gtk::make_managed<Gtk::Separator>());
    append(*bar);

    // Control-S saves, as the menu's shortcut would.
    auto shortcuts = Gtk::ShortcutController::create();
    // MANAGED scope hands the shortcut to the nearest ancestor that manages shortcuts, such as the
    // window, instead of only while this box itself handles the key.
    shortcuts->set_scope(Gtk::ShortcutScope::MANAGED);
    shortcuts->add_shortcut(
        Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_s, Gdk::ModifierType::CONTROL_MASK),
            Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                m_editor.save();
                // Returning true marks the key press as handled.
                return true;
            })));
    add_controller(shortcuts);

    // The connections are kept in members so they last as long as the view.
    m_editorConnection = m_editor.changed.connect([this] { refresh(); });
    m_linkConnection = m_editor.linkRouting().changed.connect([this] { refreshLinkRouting(); });
    // The initial fill runs after the connections exist, so nothing shown at startup depends on a
    // signal.
    rebuildWorkspaceMenu();
    refresh();
    refreshLinkRouting();
}

InstanceEditorView::~InstanceEditorView() = default;

void InstanceEditorView::refresh()
{
    bool running = m_editor.isRunning();
    // The symbol follows the running state: a stop symbol while running, a start symbol otherwise.
    m_launchSymbol.set_from_icon_name(running ? "media-playback-stop-symbolic" : "media-playback-start-symbolic");
    m_launchTitle.set_text(m_editor.launchTitle());
    setAccessibleLabel(m_launch, m_editor.launchTitle());
    auto caption = m_editor.restartCaption();
    // With no caption from the editor the label is emptied rather than hidden.
    m_restartCaption->set_text(caption.value_or(""));
    bool changes = m_editor.hasChanges();
    m_revert.set_visible(changes);
    // Revert and Save appear only while there are unsaved changes. Save may be visible yet
    // insensitive when canSave() says no.
    m_save.set_visible(changes);
    m_save.set_sensitive(m_editor.canSave());
    // Only while there are changes and the view sits in a window does Save become the window's
    // default widget, so default activation goes to it.
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root()); window && changes)
        window->set_default_widget(m_save);
}

void InstanceEditorView::refreshLinkRouting()
{
    auto& section = m_editor.linkRouting();
    // When the section is hidden, the switch and labels keep their last values.
    m_linkSection.set_visible(section.shown());
    if (!section.shown())
        return;
    m_updating = true;
    m_linkSwitch.set_active(section.isOn());
    m_updating = false;
    // The switch stays insensitive while the section reports busy.
    m_linkSwitch.set_sensitive(!section.busy());
    m_linkCaption->set_text(section.caption());
    m_linkError->set_visible(section.error().has_value());
    m_linkError->set_text(section.error().value_or(""));
}

void InstanceEditorView::rebuildWorkspaceMenu()
{
    // Each call builds a fresh box and replaces the popover's child with it.
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    auto choices = m_editor.workspaces();
    // With no workspaces, a dim placeholder stands in for the list.
    if (choices.empty())
        list->append(*makeLabel(tr("No Workspaces"), { "dim-label" }, false));
    for (const auto& choice : choices) {
        auto* check = Gtk::make_managed<Gtk::CheckButton>(choice.name);
        check->set_active(choice.member);
        // The id is copied into the handler so each check button toggles its own workspace after
        // the loop has moved on.
        auto id = choice.id;
        check->signal_toggled().connect([this, id] { m_editor.toggleWorkspace(id); });
        list->append(*check);
    }
    m_workspacePopover.set_child(*list);
}

} // namespace oskel::ui
