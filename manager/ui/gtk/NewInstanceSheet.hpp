#pragma once

#include "manager/ui/NewInstanceModel.hpp"

#include <gtkmm.h>

#include <memory>

namespace oskel::ui {

// The modal sheet that makes one instance in three steps. Enter presses the
// default button (Continue, then Create Instance); Escape cancels.
class NewInstanceSheet : public Gtk::Window {
public:
    NewInstanceSheet(Gtk::Window* parent, UiServices& services, InstanceKind kind, NewInstanceModel::OnCreate onCreate);
    ~NewInstanceSheet() override;

    // Shows a new sheet that deletes itself once it is closed.
    static NewInstanceSheet* present(
        Gtk::Window* parent, UiServices& services, InstanceKind kind, NewInstanceModel::OnCreate onCreate);

    NewInstanceModel& model() { return m_model; }

private:
    void refresh();
    void showStep();
    Gtk::Widget* makeAppStep();
    Gtk::Widget* makeWebStep();
    void refreshAppList();
    void create();

    UiServices& m_services;
    NewInstanceModel m_model;
    ChangeSignal::Connection m_connection;
    // What the step content was made for; it is made again when either changes.
    int m_shownStep = -1;
    const InstanceDraftForm* m_shownForm = nullptr;
    InstanceKind m_shownKind = InstanceKind::app;

    Gtk::Box m_root { Gtk::Orientation::VERTICAL, 12 };
    Gtk::Image m_symbol;
    Gtk::Label m_title;
    Gtk::Label m_stepLine;
    Gtk::Label m_subtitle;
    std::array<Gtk::Label, 3> m_stepMarks;
    Gtk::Box m_note { Gtk::Orientation::HORIZONTAL, 8 };
    Gtk::Label m_noteText;
    Gtk::Button m_useWebVersion;
    Gtk::Box m_stepHolder { Gtk::Orientation::VERTICAL };
    Gtk::Box m_errorRow { Gtk::Orientation::HORIZONTAL, 6 };
    Gtk::Label m_errorText;
    Gtk::Button m_cancel;
    Gtk::Button m_back;
    Gtk::Button m_continue;

    // Step 0 widgets (alive while step 0 shows).
    Gtk::SearchEntry* m_search = nullptr;
    Gtk::ListBox* m_appList = nullptr;
    Gtk::Spinner* m_appSpinner = nullptr;
    Gtk::Entry* m_urlEntry = nullptr;
    Gtk::Box* m_fetchRow = nullptr;
    bool m_updating = false;
    std::size_t m_listedApps = static_cast<std::size_t>(-1);
    std::string m_listedSearch;
};

} // namespace oskel::ui
