// Runs real search runs of the real window, offscreen, and prints the rows it lists.
//
//   glimber_bench --folder DIR --mask MASK [--filter PATTERN]... --text TEXT [--case] [--subdirs] [--repeat N]
//                 [--abort-after MS] [--password-file FILE]
//
// With --password-file, each time a run's problems offer to search the encrypted archives that no
// password opened, the offer is taken and the file's next password typed, as a user would.
//
// Standard output: the rows of the results list, one per line, as the bytes they stand for ("[" + folder + "]" for
// a folder row, the archive's name for an archive row), so names that are not UTF-8 come out unchanged. Standard error:
// every box the run shows, the problems it met as their button shows them ("message: TEXT"), the caption over the
// results after each run ("caption: TEXT"), and with --repeat each run's wall time.
#include "bytetext.h"
#include "folderlistbox.h"
#include "formsettings.h"
#include "mainform.h"
#include "mallocarenas.h"
#include "passwordinput.h"
#include "resultlistbox.h"
#include "runreport.h"
#include "userinteraction.h"
#include "windowcontrol.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace {

struct TBenchOptions {
    std::string Folder;
    std::string Mask = "*.zip";
    std::vector<std::string> Filters;
    std::string Text;
    bool CaseSensitive = false;
    bool Subdirs = false;
    int Repeat = 1;
    int AbortAfterMs = -1; // clicks Abort this long after Go, and prints how long the stop took
    std::string PasswordFile;
};

class TStderrInteraction final : public TUserInteraction {
public:
    void ShowProblems(const TRunReport& problems) override {
        std::fprintf(stderr, "message: %s\n", problems.Text().c_str());
    }
    void ShowError(const std::string& text) override { std::fprintf(stderr, "error: %s\n", text.c_str()); }
    void OpenFile(const std::string& path) override { std::fprintf(stderr, "open: %s\n", path.c_str()); }
    std::string AskSavePath(const std::string& title, const std::string&) override {
        std::fprintf(stderr, "save: %s\n", title.c_str());
        return {};
    }
    bool ShowProblemsOfferingPassword(const TRunReport& problems, std::size_t closed) override {
        ShowProblems(problems);
        std::fprintf(stderr, "offer: %zu encrypted archives\n", closed);
        return !Passwords.empty();
    }
    std::optional<TSecretBytes> AskPassword(const std::string&) override {
        TSecretBytes password = std::move(Passwords.front());
        Passwords.pop_front();
        return password;
    }

    std::deque<TSecretBytes> Passwords; // typed in turn, one for each offer taken
};

int Usage() {
    std::fputs("usage: glimber_bench --folder DIR --mask MASK [--filter PATTERN]... --text TEXT [--case] "
               "[--subdirs] [--repeat N] [--abort-after MS] [--password-file FILE]\n",
               stderr);
    return 2;
}

std::optional<TBenchOptions> ParseOptions(int argc, char** argv) {
    TBenchOptions options;
    bool haveFolder = false, haveText = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--case") {
            options.CaseSensitive = true;
        } else if (arg == "--subdirs") {
            options.Subdirs = true;
        } else if (arg == "--folder" && hasValue) {
            options.Folder = argv[++i];
            haveFolder = true;
        } else if (arg == "--mask" && hasValue) {
            options.Mask = argv[++i];
        } else if (arg == "--filter" && hasValue) {
            options.Filters.emplace_back(argv[++i]);
        } else if (arg == "--text" && hasValue) {
            options.Text = argv[++i];
            haveText = true;
        } else if (arg == "--abort-after" && hasValue) {
            options.AbortAfterMs = std::max(0, std::atoi(argv[++i]));
        } else if (arg == "--password-file" && hasValue) {
            options.PasswordFile = argv[++i];
        } else if (arg == "--repeat" && hasValue) {
            options.Repeat = std::max(1, std::atoi(argv[++i]));
        } else {
            return std::nullopt;
        }
    }
    if (!haveFolder || !haveText)
        return std::nullopt;
    return options;
}

template <class Control> Control* Find(TForm1& form, const char* name) {
    return FindControl<Control>(form, name, "glimber_bench");
}

} // namespace

int main(int argc, char** argv) {
    KeepBuffersInArenas();
    const std::optional<TBenchOptions> options = ParseOptions(argc, argv);
    if (!options)
        return Usage();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TStderrInteraction interaction;
    SetUserInteraction(&interaction);
    if (!options->PasswordFile.empty()) {
        TPasswordsRead read = ReadPasswordFile(options->PasswordFile);
        if (!read.Warning.empty())
            std::fprintf(stderr, "glimber_bench: %s\n", read.Warning.c_str());
        if (!read.Error.empty()) {
            std::fprintf(stderr, "glimber_bench: %s\n", read.Error.c_str());
            return 2;
        }
        for (TSecretBytes& password : read.Passwords)
            interaction.Passwords.push_back(std::move(password));
    }

    TForm1 form(FormSettings::PathForProgram(ToBytes(QApplication::applicationFilePath())));
    form.show();
    auto* directoryBox = Find<TFolderListBox>(form, "DirectoryBox");
    try {
        directoryBox->SetDirectory(options->Folder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "glimber_bench: cannot open %s: %s\n", options->Folder.c_str(), error.what());
        return 1;
    }
    Find<QLineEdit>(form, "ZipfileBox")->setText(ToQString(options->Mask));
    QStringList filters;
    for (const std::string& filter : options->Filters)
        filters << ToQString(filter);
    Find<QPlainTextEdit>(form, "FileFilters")->setPlainText(filters.join(QLatin1Char('\n')));
    Find<QLineEdit>(form, "SearchBox")->setText(ToQString(options->Text));
    Find<QCheckBox>(form, "CaseBox")->setChecked(options->CaseSensitive);
    Find<QCheckBox>(form, "SubDir")->setChecked(options->Subdirs);

    auto* goButton = Find<QPushButton>(form, "GoBtn");
    auto* results = Find<TResultListBox>(form, "ResultsBox");
    auto* caption = Find<QLabel>(form, "Label3");
    auto* problemsButton = Find<QPushButton>(form, "ProblemsBtn");
    for (int run = 1; run <= options->Repeat; ++run) {
        QElapsedTimer timer;
        timer.start();
        QElapsedTimer sinceAbort;
        if (options->AbortAfterMs >= 0)
            QTimer::singleShot(options->AbortAfterMs, goButton, [goButton, &sinceAbort] {
                sinceAbort.start();
                goButton->click();
            });
        goButton->click();
        if (problemsButton->isVisible())
            problemsButton->click();
        std::fprintf(stderr, "caption: %s\n", caption->text().toUtf8().constData());
        if (sinceAbort.isValid())
            std::fprintf(stderr, "stopped %.1f ms after Abort\n", static_cast<double>(sinceAbort.nsecsElapsed()) / 1e6);
        if (options->Repeat > 1)
            std::fprintf(stderr, "run %d: %.3f s\n", run, static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    for (int row = 0; row < results->count(); ++row) {
        const std::string bytes = results->RowBytes(row);
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fputc('\n', stdout);
    }
    form.close();
    return 0;
}
