#include "aboutbox.h"
#include "bytetext.h"
#include "formsettings.h"
#include "mainform.h"
#include "mallocarenas.h"
#include "openfilelimit.h"
#include "quitsignals.h"
#include "windowaccessibility.h"

#include <QApplication>

int main(int argc, char** argv) {
    KeepBuffersInArenas();
    RaiseOpenFileLimit();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glimber"));
    QApplication::setApplicationVersion(QStringLiteral(GLIMBER_VERSION));
    // Names the installed desktop entry, so the desktop shows its icon and name for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.glimber.Glimber"));
    CloseWindowsOnQuitSignals();
    InstallWindowAccessibility();

    TForm1 form1(FormSettings::PathForInstalledProgram(ToBytes(QApplication::applicationFilePath())));
    TAboutBox aboutBox(&form1);
    form1.SetAboutBox(&aboutBox);
    form1.show();
    // "glimber FOLDER", as a file manager's Open With runs it, starts on that folder.
    if (argc > 1)
        form1.SelectFolder(argv[1]);
    return QApplication::exec();
}
