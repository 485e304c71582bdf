/*
 * Builds the runtime's menus and alert texts in English or Arabic, and translates menu shortcuts
 * into GTK accelerator strings. uiLanguage picks the language from the first preferred language
 * only, and menuTable fills each menu with rows made by item and separator. gtkAccelerator reads a
 * MenuItem's key, alternate and control flags. The alert builders return the message, the
 * informative text and the buttons, with the default button first.
 */
#include "WebTexts.hpp"

#include <cctype>

namespace oskel::web {

UiLanguage uiLanguage(const std::vector<std::string>& preferredLanguages)
{
    // Only the first entry counts: ["en", "ar"] gives English, ["ar-EG"] gives Arabic, and an
    // empty list gives English.
    return !preferredLanguages.empty() && preferredLanguages.front().starts_with("ar") ? UiLanguage::arabic
                                                                                       : UiLanguage::english;
}

namespace {

    // A menu row holds its two titles, its action name and its key. alternate and control default
    // to off, so most rows give only four values.
    struct Row {
        const char* english;
        const char* arabic;
        const char* action;
        const char* key;
        bool alternate = false;
        bool control = false;
    };

    // With withName, the instance name is appended to the translated title, so "Hide " with the
    // name "Inbox" becomes "Hide Inbox"; the row's trailing space separates the two.
    MenuItem item(const Row& row, UiLanguage language, std::string_view name = {}, bool withName = false)
    {
        std::string title = language == UiLanguage::arabic ? row.arabic : row.english;
        if (withName)
            title += name;
        return { title, row.action, row.key, row.alternate, row.control, false };
    }

    // A separator has an empty title, action and key, so gtkAccelerator gives it no shortcut.
    MenuItem separator() { return { {}, {}, {}, false, false, true }; }

} // namespace

std::vector<Menu> menuTable(std::string_view name, UiLanguage language)
{
    auto pick = [&](const char* english, const char* arabic) {
        return std::string(language == UiLanguage::arabic ? arabic : english);
    };
    std::vector<Menu> menus;
    // The first menu is titled with the instance name exactly as given, in either language.
    menus.push_back({ std::string(name),
        {
            item({ "About ", "حول ", "about", "" }, language, name, true),
            separator(),
            item({ "Clear Website Data…", "مسح بيانات الموقع…", "clearData", "" }, language),
            separator(),
            item({ "Hide ", "إخفاء ", "hide", "h" }, language, name, true),
            item({ "Hide Others", "إخفاء الآخرين", "hideOthers", "h", true }, language),
            item({ "Show All", "إظهار الكل", "unhideAll", "" }, language),
            separator(),
            item({ "Quit ", "إنهاء ", "terminate", "q" }, language, name, true),
        } });
    // Upper-case keys such as "Z" and "C" stand for Shift plus that letter, which gtkAccelerator
    // writes as <Shift>.
    menus.push_back({ pick("Edit", "تحرير"),
        {
            item({ "Undo", "تراجع", "undo", "z" }, language),
            item({ "Redo", "إعادة", "redo", "Z" }, language),
            separator(),
            item({ "Cut", "قص", "cut", "x" }, language),
            item({ "Copy", "نسخ", "copy", "c" }, language),
            item({ "Paste", "لصق", "paste", "v" }, language),
            item({ "Select All", "تحديد الكل", "selectAll", "a" }, language),
            separator(),
            item({ "Copy Page Address", "نسخ عنوان الصفحة", "copyURL", "C" }, language),
        } });
    menus.push_back({ pick("View", "عرض"),
        {
            item({ "Reload Page", "إعادة تحميل الصفحة", "reload", "r" }, language),
            separator(),
            item({ "Actual Size", "الحجم الفعلي", "zoomReset", "0" }, language),
            item({ "Zoom In", "تكبير", "zoomIn", "+" }, language),
            item({ "Zoom Out", "تصغير", "zoomOut", "-" }, language),
            separator(),
            item({ "Enter Full Screen", "ملء الشاشة", "toggleFullScreen", "f", false, true }, language),
        } });
    menus.push_back({ pick("Go", "انتقال"),
        {
            item({ "Back", "رجوع", "goBack", "[" }, language),
            item({ "Forward", "تقدّم", "goForward", "]" }, language),
            item({ "Home", "الصفحة الرئيسية", "goHome", "H" }, language),
            separator(),
            item({ "Open in Default Browser", "فتح في المتصفح الافتراضي", "openInBrowser", "" }, language),
        } });
    menus.push_back({ pick("Window", "نافذة"),
        {
            item({ "Minimize", "تصغير النافذة", "miniaturize", "m" }, language),
            item({ "Zoom", "تكبير النافذة", "zoom", "" }, language),
            item({ "Close", "إغلاق", "close", "w" }, language),
        } });
    return menus;
}

std::string gtkAccelerator(const MenuItem& item)
{
    // The empty-key check comes first, so a control row without a key still gets no shortcut.
    if (item.key.empty())
        return {};
    // A control row becomes F11 whatever its key, with no Control prefix.
    if (item.control)
        return "F11";
    std::string accelerator = "<Control>";
    if (item.alternate)
        accelerator += "<Alt>";
    char key = item.key.front();
    // Upper-case letters are handled before the switch, so "Z" gives "<Control><Shift>z".
    if (key >= 'A' && key <= 'Z')
        return accelerator + "<Shift>" + static_cast<char>(std::tolower(key));
    // Only the first character picks the case. The default branch appends the whole key, so "0"
    // gives "<Control>0" and the alternate "h" gives "<Control><Alt>h".
    switch (key) {
    case '+':
        return accelerator + "plus";
    case '-':
        return accelerator + "minus";
    case '[':
        return accelerator + "bracketleft";
    case ']':
        return accelerator + "bracketright";
    default:
        return accelerator + item.key;
    }
}

AlertText startupRefusal(UiLanguage language)
{
    if (language == UiLanguage::arabic)
        return { "Oskel", "افتح نسخ الويب من أيقوناتها الخاصة، أو أنشئ نسخة من Oskel.", { "موافق" } };
    return { "Oskel", "Open your web instances from their own icons, or create one in Oskel.", { "OK" } };
}

AlertText clearDataQuestion(std::string_view name, UiLanguage language)
{
    if (language == UiLanguage::arabic)
        return { "مسح كل بيانات الموقع لـ «" + std::string(name) + "»؟",
            "سيتم تسجيل خروجك وحذف ملفات تعريف الارتباط والتخزين والذاكرة المؤقتة لهذه النسخة فقط. لن تتأثر النسخ "
            "الأخرى.",
            { "مسح البيانات", "إلغاء" } };
    return { "Clear all website data for \u201C" + std::string(name) + "\u201D?",
        "You will be signed out, and cookies, storage and caches of this web instance will be removed. Other "
        "instances are not affected.",
        { "Clear Data", "Cancel" } };
}

AlertText notificationPermissionQuestion(std::string_view name, UiLanguage language)
{
    if (language == UiLanguage::arabic)
        return { "هل تسمح لـ «" + std::string(name) + "» بعرض الإشعارات؟", "قد تتضمن الإشعارات تنبيهات وأصواتًا.",
            { "السماح", "عدم السماح" } };
    return { "Allow \u201C" + std::string(name) + "\u201D to show notifications?",
        "Notifications may include alerts and sounds.", { "Allow", "Don\u2019t Allow" } };
}

AlertText scriptDialog(ScriptDialogKind kind, std::string_view heading, std::string_view message, UiLanguage language)
{
    bool arabic = language == UiLanguage::arabic;
    // OK is always the first button and the default. Confirm and prompt add Cancel after it, while
    // an alert has OK alone.
    AlertText text { std::string(heading), std::string(message), { arabic ? "موافق" : "OK" } };
    if (kind != ScriptDialogKind::alert)
        text.buttons.push_back(arabic ? "إلغاء" : "Cancel");
    return text;
}

} // namespace oskel::web
