#pragma once

#include "manager/ui/SettingsModel.hpp"

#include <gtkmm.h>

namespace oskel::ui {

// The Settings window: the instances folder, the library's size, the
// launcher version with "Rebuild All Instances", and the privacy statement.
class SettingsWindow : public Gtk::Window {
public:
    SettingsWindow(Gtk::Window* parent, InstanceStore& store);
    ~SettingsWindow() override;

    static SettingsWindow* present(Gtk::Window* parent, InstanceStore& store);

private:
    void refresh();

    SettingsModel m_model;
    ChangeSignal::Connection m_connection;
    Gtk::Label* m_folder = nullptr;
    Gtk::Label* m_count = nullptr;
    Gtk::Button m_rebuild;
};

} // namespace oskel::ui
