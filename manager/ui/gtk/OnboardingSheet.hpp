#pragma once

#include "manager/ui/OnboardingModel.hpp"

#include <gtkmm.h>

#include <functional>

namespace oskel::ui {

// The first-run sheet: what Oskel does and where instances go. "Get Started"
// (the default button) stays disabled until a folder is chosen.
class OnboardingSheet : public Gtk::Window {
public:
    OnboardingSheet(Gtk::Window* parent, InstanceStore& store, platform::UserDefaults& defaults);
    ~OnboardingSheet() override;

    static OnboardingSheet* present(Gtk::Window* parent, InstanceStore& store, platform::UserDefaults& defaults);

private:
    void refresh();

    OnboardingModel m_model;
    ChangeSignal::Connection m_connection;
    Gtk::Label* m_folder = nullptr;
    Gtk::Button m_getStarted;
};

} // namespace oskel::ui
