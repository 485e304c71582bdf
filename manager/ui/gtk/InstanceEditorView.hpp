#pragma once

#include "manager/ui/InstanceEditor.hpp"
#include "manager/ui/gtk/InstanceFormViews.hpp"

#include <gtkmm.h>

#include <memory>

namespace oskel::ui {

// The inspector column's content for one instance: the grouped form over an
// InstanceEditor, with Launch or Quit, Workspaces, Revert and Save at the
// bottom. Selecting another instance means a new view (unsaved edits go).
class InstanceEditorView : public Gtk::Box {
public:
    InstanceEditorView(UiServices& services, const Instance& instance);
    ~InstanceEditorView() override;

    InstanceEditor& editor() { return m_editor; }

private:
    void refresh();
    void refreshLinkRouting();
    void rebuildWorkspaceMenu();

    UiServices& m_services;
    InstanceEditor m_editor;
    Gtk::ScrolledWindow m_scroller;
    Gtk::Box m_content { Gtk::Orientation::VERTICAL, 18 };
    // Sign-in links.
    Gtk::Box m_linkSection { Gtk::Orientation::VERTICAL, 6 };
    Gtk::Switch m_linkSwitch;
    Gtk::Label* m_linkCaption = nullptr;
    Gtk::Label* m_linkError = nullptr;
    // Bottom bar.
    Gtk::Button m_launch;
    Gtk::Image m_launchSymbol;
    Gtk::Label m_launchTitle;
    Gtk::MenuButton m_workspaces;
    Gtk::Popover m_workspacePopover;
    Gtk::Label* m_restartCaption = nullptr;
    Gtk::Button m_revert;
    Gtk::Button m_save;
    ChangeSignal::Connection m_editorConnection;
    ChangeSignal::Connection m_linkConnection;
    bool m_updating = false;
};

} // namespace oskel::ui
