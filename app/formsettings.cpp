// Loading and saving the main window's place and member filters.
#include "formsettings.h"

#include "bytetext.h"
#include "inifile.h"
#include "mainform.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>

namespace {

std::string FilterKey(int index) {
    return FormSettings::FilterKeyPrefix + std::to_string(index);
}

// A place stored while another screen was attached may now lie off every screen.
bool IsOnSomeScreen(const QRect& frame) {
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().intersects(frame))
            return true;
    return false;
}

} // namespace

std::string FormSettings::PathForProgram(const std::string& programPath) {
    const std::size_t slash = programPath.rfind('/');
    const std::size_t dot = programPath.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? programPath.substr(0, dot) : programPath) + ".INI";
}

void TForm1::FormCreate() {
    const TIniFile settings(FSettingsPath);
    QPoint place(settings.ReadInteger(FormSettings::WindowSection, FormSettings::LeftKey, FormSettings::DefaultLeft),
                 settings.ReadInteger(FormSettings::WindowSection, FormSettings::TopKey, FormSettings::DefaultTop));
    if (!IsOnSomeScreen(QRect(place, frameGeometry().size())))
        place = QPoint(0, 0);
    move(place);

    QStringList filters;
    for (int index = 0;; ++index) {
        const std::string filter = settings.ReadString(FormSettings::FiltersSection, FilterKey(index), "");
        if (filter.empty())
            break;
        filters << ToQString(filter);
    }
    FileFilters->setPlainText(filters.join(QLatin1Char('\n')));
    AbortSearch = false;
}

// Rewrites the filter list whole, numbered without gaps, so no key of an earlier, longer list
// survives and an empty line cannot hide the lines after it.
void TForm1::FormClose() {
    TIniFile settings(FSettingsPath);
    settings.WriteInteger(FormSettings::WindowSection, FormSettings::TopKey, pos().y());
    settings.WriteInteger(FormSettings::WindowSection, FormSettings::LeftKey, pos().x());
    settings.EraseSection(FormSettings::FiltersSection);
    int index = 0;
    for (const std::string& line : FilterLines())
        if (!line.empty())
            settings.WriteString(FormSettings::FiltersSection, FilterKey(index++), line);
}
