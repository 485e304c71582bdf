#pragma once

#include "manager/ui/InstanceDraftForm.hpp"
#include "manager/ui/UiServices.hpp"

#include <gtkmm.h>

#include <memory>
#include <vector>

namespace oskel::ui {

// The form's sections, each bound to one draft form: the inspector's editor
// and the new-instance sheet show the same widgets. A section reads the form
// again whenever it changes; what the user does goes straight to the form.
class FormSection : public Gtk::Box {
public:
    FormSection(InstanceDraftForm& form, const std::string& heading);
    ~FormSection() override;

protected:
    // Shows the form's current state; runs with the widgets' own signals
    // muted, so that showing a value is never taken for an edit.
    virtual void refresh() = 0;
    bool updating() const { return m_updating; }
    void refreshNow();
    Gtk::Box& body() { return m_body; }

    InstanceDraftForm& m_form;
    // Answers that come after the section went (a chooser, the clipboard)
    // find this expired.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

private:
    Gtk::Box m_body { Gtk::Orientation::VERTICAL, 8 };
    ChangeSignal::Connection m_connection;
    bool m_updating = false;
};

// "Icon": picture buttons, icon style, shape, badge and the twelve colours.
class IconEditorView : public FormSection {
public:
    explicit IconEditorView(InstanceDraftForm& form);

private:
    void refresh() override;
    void pasteImage();

    Gtk::Button m_useOriginal;
    Gtk::Button m_paste;
    Gtk::DropDown* m_theme = nullptr;
    Gtk::Label* m_themeCaption = nullptr;
    Gtk::DropDown* m_shape = nullptr;
    Gtk::Box* m_shapeRow = nullptr;
    Gtk::DropDown* m_badge = nullptr;
    Gtk::Label* m_badgeLabel = nullptr;
    Gtk::Entry m_badgeValue;
    std::vector<Gtk::ToggleButton*> m_colors;
};

// "Name & Icon": the icon well (drop an image, an .icns file or an app), the
// icon editor, the name, and the original app or the address.
class IdentitySectionView : public FormSection {
public:
    explicit IdentitySectionView(InstanceDraftForm& form);

private:
    void refresh() override;
    bool dropped(const Glib::ValueBase& value);

    Gtk::Picture m_icon;
    Gtk::Frame m_well;
    Gtk::Entry m_name;
    Gtk::Entry m_address;
    Gtk::Label* m_original = nullptr;
    Gtk::Box* m_originalRow = nullptr;
    Gtk::Box* m_addressRow = nullptr;
    Glib::RefPtr<Gtk::DropTarget> m_drop;
    bool m_typingAddress = false;
};

// "Behavior": where the data goes, language and appearance, Dock identity.
class BehaviorSectionView : public FormSection {
public:
    BehaviorSectionView(InstanceDraftForm& form, const CompatibilityDatabase& compatibility);

private:
    void refresh() override;

    const CompatibilityDatabase& m_compatibility;
    Gtk::Label* m_compatibilityNote = nullptr;
    Gtk::Label* m_dataNote = nullptr;
    Gtk::Box* m_folderRow = nullptr;
    Gtk::Label* m_folder = nullptr;
    Gtk::Label* m_folderCaption = nullptr;
    Gtk::Box* m_languageRow = nullptr;
    Gtk::DropDown* m_language = nullptr;
    Gtk::DropDown* m_appearance = nullptr;
    Gtk::Label* m_appearanceNote = nullptr;
    Gtk::Box* m_dockRow = nullptr;
    Gtk::Switch m_dock;
    Gtk::Label* m_dockCaption = nullptr;
};

// "Advanced": home-folder items, extra arguments, environment variables.
class AdvancedSectionView : public FormSection {
public:
    explicit AdvancedSectionView(InstanceDraftForm& form);

private:
    void refresh() override;

    Gtk::Expander m_homeGroup;
    std::vector<std::pair<std::string, Gtk::CheckButton*>> m_homeItems;
    Gtk::TextView m_arguments;
    Gtk::TextView m_environment;
};

} // namespace oskel::ui
