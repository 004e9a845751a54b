// Loading and saving the main window's place, member filters, archive mask and check boxes.
#include "formsettings.h"

#include "bytetext.h"
#include "mainform.h"
#include "meminifile.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FilterKey(int index) {
    return FormSettings::FilterKeyPrefix + std::to_string(index);
}

bool ReadTicked(const TMemIniFile& settings, const char* key, bool defaultValue) {
    return settings.ReadInteger(FormSettings::SearchSection, key, defaultValue ? 1 : 0) != 0;
}

// A place stored while another screen was attached may now lie off every screen.
bool IsOnSomeScreen(const QRect& frame) {
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().intersects(frame))
            return true;
    return false;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Makes the settings file's folder and any missing folder above it, private to the user as
// configuration folders are. A failure shows later, as the refused write.
void MakeFolderFor(const std::string& filePath) {
    const std::filesystem::path folder = std::filesystem::path(filePath).parent_path();
    std::filesystem::path made;
    for (const std::filesystem::path& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
            return;
    }
}

} // namespace

std::string FormSettings::PathForProgram(const std::string& programPath) {
    const std::size_t slash = programPath.rfind('/');
    const std::size_t dot = programPath.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? programPath.substr(0, dot) : programPath) + ".INI";
}

FormSettings::TPlaceFacts FormSettings::LookUpPlaceFacts(const std::string& programPath) {
    const std::string beside = PathForProgram(programPath);
    const std::filesystem::path folder = std::filesystem::path(beside).parent_path();
    TPlaceFacts facts;
    facts.BesideProgramExists = ::access(beside.c_str(), F_OK) == 0;
    facts.ProgramFolderWritable = ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
    facts.XdgConfigHome = Environment("XDG_CONFIG_HOME");
    facts.Home = Environment("HOME");
    return facts;
}

std::string FormSettings::ChoosePath(const std::string& programPath, const TPlaceFacts& facts) {
    const std::string beside = PathForProgram(programPath);
    if (facts.BesideProgramExists || facts.ProgramFolderWritable)
        return beside;
    std::string configFolder;
    if (facts.XdgConfigHome.starts_with('/'))
        configFolder = facts.XdgConfigHome;
    else if (facts.Home.starts_with('/'))
        configFolder = (std::filesystem::path(facts.Home) / ".config").string();
    else
        return beside;
    return (std::filesystem::path(configFolder) / "glimber" / "glimber.INI").string();
}

std::string FormSettings::PathForInstalledProgram(const std::string& programPath) {
    return ChoosePath(programPath, LookUpPlaceFacts(programPath));
}

// The file is parsed once, whatever the number of filters.
void TForm1::FormCreate() {
    const TMemIniFile settings(FSettingsPath);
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

    ZipfileBox->setText(ToQString(settings.ReadString(FormSettings::SearchSection, FormSettings::ArchiveMaskKey,
                                                      FormSettings::DefaultArchiveMask)));
    SubDir->setChecked(ReadTicked(settings, FormSettings::SubDirectoriesKey, FormSettings::DefaultSubDirectories));
    CaseBox->setChecked(ReadTicked(settings, FormSettings::CaseSensitiveKey, FormSettings::DefaultCaseSensitive));
    AbortSearch = false;
}

// Rewrites the filter list whole, numbered without gaps, so no key of an earlier, longer list
// survives and an empty line cannot hide the lines after it. The file is read afresh, so that what
// another program wrote meanwhile stays, and replaced once, so that a crash never leaves half a list.
void TForm1::FormClose() {
    MakeFolderFor(FSettingsPath);
    TMemIniFile settings(FSettingsPath);
    settings.WriteInteger(FormSettings::WindowSection, FormSettings::TopKey, pos().y());
    settings.WriteInteger(FormSettings::WindowSection, FormSettings::LeftKey, pos().x());
    settings.WriteString(FormSettings::SearchSection, FormSettings::ArchiveMaskKey, ToBytes(ZipfileBox->text()));
    settings.WriteInteger(FormSettings::SearchSection, FormSettings::SubDirectoriesKey, SubDir->isChecked() ? 1 : 0);
    settings.WriteInteger(FormSettings::SearchSection, FormSettings::CaseSensitiveKey, CaseBox->isChecked() ? 1 : 0);
    settings.EraseSection(FormSettings::FiltersSection);
    int index = 0;
    for (const std::string& line : FilterLines())
        if (!line.empty())
            settings.WriteString(FormSettings::FiltersSection, FilterKey(index++), line);
    settings.UpdateFile();
}
