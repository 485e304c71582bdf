#pragma once

#include "InstanceGridView.hpp"
#include "SidebarView.hpp"
#include "manager/ui/IconCache.hpp"
#include "manager/ui/MainWindowModel.hpp"

#include <functional>
#include <gtkmm.h>
#include <optional>

namespace oskel::ui::gtk {

// Oskel's one main window: the sidebar, the grid of cards and the inspector
// column, the toolbar with "New Instance", the inspector toggle and the
// search field, and the window's alerts. Everything it shows comes from the
// model and everything the user does goes to it.
class MainWindow : public Gtk::ApplicationWindow {
public:
    MainWindow(MainWindowModel& model, IconCache& icons);
    ~MainWindow() override;

    // The places where the sheets and the inspector's editor plug in.
    // The new-instance sheet for a kind; until one is set, nothing opens.
    std::function<void(InstanceKind)> newInstanceSheet;
    std::function<void()> settingsWindow;
    std::function<void()> onboardingSheet;
    void showNewInstanceSheet(InstanceKind kind);
    void showSettings();
    void showOnboarding();
    // The editor shown in the inspector while an instance is selected (the
    // window keeps it; nothing shows the "No Selection" placeholder), and
    // what it is told when the selection changes.
    void setInspectorContent(Gtk::Widget* content);
    std::function<void(const std::optional<Instance>&)> selectedInstanceChanged;

    // The search field gets the keyboard (Ctrl+F).
    void focusSearch();
    // A one-line answer in an alert (a manual update check).
    void showNotice(const std::string& heading, const std::string& text);

private:
    void modelChanged(MainWindowModel::Change change);
    void refreshTitle();
    void refreshInspector();
    void refreshError();
    void refreshDeleteConfirmation();
    void refreshRename();

    MainWindowModel& m_model;
    Gtk::Widget* m_title = nullptr; // the header bar's title and subtitle
    Gtk::Button* m_launchAll = nullptr;
    Gtk::Button* m_quitAll = nullptr;
    Gtk::ToggleButton m_inspectorToggle;
    Gtk::SearchEntry m_search;
    Gtk::Paned m_split { Gtk::Orientation::HORIZONTAL };
    SidebarView m_sidebar;
    Gtk::Box m_main { Gtk::Orientation::HORIZONTAL, 0 };
    InstanceGridView m_grid;
    Gtk::Separator m_inspectorSeparator { Gtk::Orientation::VERTICAL };
    Gtk::Stack m_inspector;
    Gtk::Widget* m_inspectorContent = nullptr;
    GtkWidget* m_errorDialog = nullptr;
    GtkWidget* m_deleteDialog = nullptr;
    GtkWidget* m_renameDialog = nullptr;
};

} // namespace oskel::ui::gtk
