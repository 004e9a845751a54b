#include "aboutbox.h"
#include "bytetext.h"
#include "formsettings.h"
#include "mainform.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glimber"));
    QApplication::setApplicationVersion(QStringLiteral(GLIMBER_VERSION));

    TForm1 form1(FormSettings::PathForProgram(ToBytes(QApplication::applicationFilePath())));
    TAboutBox aboutBox(&form1);
    form1.SetAboutBox(&aboutBox);
    form1.show();
    return QApplication::exec();
}
