// Times whole search runs of the real window, offscreen, over trees that stress the folder walk,
// beside `find` over the same tree (for the archives, beside `ugrep -z -l`), and ends with the
// worst ratio.
//
//   walk_bench [--only NAME]... [--keep DIR]
//
// NAME is a tree's name as printed, or "abort" for the time a stop takes in a long walk.
//
// The trees are made in a fresh folder below the temporary folder (or in DIR with --keep, which
// reuses trees already there) and removed at the end unless kept.
#include "bytetext.h"
#include "folderlistbox.h"
#include "mainform.h"
#include "mallocarenas.h"
#include "userinteraction.h"
#include "windowcontrol.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <zip.h>

namespace fs = std::filesystem;

namespace {

class TQuietInteraction final : public TUserInteraction {
public:
    void ShowProblems(const TRunReport&) override {}
    void ShowError(const std::string& text) override { std::fprintf(stderr, "error: %s\n", text.c_str()); }
    void OpenFile(const std::string&) override {}
    std::string AskSavePath(const std::string&, const std::string&) override { return {}; }
};

struct TTree {
    std::string Name;
    long Folders;
    std::function<void(const fs::path&)> Make;
    bool Archives = false; // compared with ugrep instead of find
};

std::string Numbered(const char* prefix, long n) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%05ld", prefix, n);
    return name;
}

void MakeFlat(const fs::path& root, long n) {
    for (long i = 0; i < n; ++i)
        fs::create_directories(root / Numbered("d", i));
}

void MakeChain(const fs::path& root, long depth) {
    fs::path here = root;
    for (long i = 0; i < depth; ++i)
        here /= "c";
    fs::create_directories(here);
}

// 27 + 27^2 + 27^3 = 20,439 folders over three levels.
void MakeSpread(const fs::path& root) {
    for (long a = 0; a < 27; ++a)
        for (long b = 0; b < 27; ++b)
            for (long c = 0; c < 27; ++c)
                fs::create_directories(root / Numbered("a", a) / Numbered("b", b) / Numbered("c", c));
}

std::string TinyZip(const fs::path& where, const std::string& content) {
    int error = 0;
    zip_t* archive = zip_open(where.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    zip_file_add(archive, "m.txt", source, ZIP_FL_ENC_RAW);
    zip_close(archive);
    std::ifstream in(where, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void MakeArchives(const fs::path& root, long n) {
    fs::create_directories(root);
    const std::string hit = TinyZip(root / "hit.tmp", "a line\nthe needle is here\n");
    const std::string miss = TinyZip(root / "miss.tmp", "a line\nnothing to see\n");
    fs::remove(root / "hit.tmp");
    fs::remove(root / "miss.tmp");
    for (long i = 0; i < n; ++i)
        std::ofstream(root / (Numbered("z", i) + ".zip"), std::ios::binary) << (i % 2 ? miss : hit);
}

double SecondsOf(const std::string& command) {
    QElapsedTimer timer;
    timer.start();
    if (std::system(command.c_str()) != 0)
        return -1;
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

template <class Control> Control* Find(TForm1& form, const char* name) {
    return FindControl<Control>(form, name, "walk_bench");
}

} // namespace

int main(int argc, char** argv) {
    KeepBuffersInArenas();
    std::vector<std::string> only;
    std::string keep;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--only")
            only.emplace_back(argv[i + 1]);
        else if (arg == "--keep")
            keep = argv[i + 1];
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TQuietInteraction interaction;
    SetUserInteraction(&interaction);

    QTemporaryDir scratch;
    const fs::path base = keep.empty() ? fs::path(scratch.path().toStdString()) : fs::path(keep);
    const std::vector<TTree> trees = {
        {"flat-1000", 1000, [](const fs::path& r) { MakeFlat(r, 1000); }},
        {"flat-2000", 2000, [](const fs::path& r) { MakeFlat(r, 2000); }},
        {"flat-4000", 4000, [](const fs::path& r) { MakeFlat(r, 4000); }},
        {"chain-500", 500, [](const fs::path& r) { MakeChain(r, 500); }},
        {"spread-20439", 20439, [](const fs::path& r) { MakeSpread(r); }},
        {"archives-10000", 1, [](const fs::path& r) { MakeArchives(r, 10000); }, true},
    };

    TForm1 form((base / "walk_bench.INI").string());
    form.show();
    Find<QLineEdit>(form, "ZipfileBox")->setText(QStringLiteral("*.zip"));
    Find<QPlainTextEdit>(form, "FileFilters")->setPlainText(QStringLiteral("*.txt"));
    Find<QLineEdit>(form, "SearchBox")->setText(QStringLiteral("needle"));
    Find<QCheckBox>(form, "SubDir")->setChecked(true);
    auto* folders = Find<TFolderListBox>(form, "DirectoryBox");
    auto* goButton = Find<QPushButton>(form, "GoBtn");
    auto* results = Find<QListWidget>(form, "ResultsBox");

    std::printf("%-16s %8s %10s %12s %10s %8s\n", "tree", "folders", "glimber s", "us/folder", "ref s", "ratio");
    double worst = 0;
    std::string worstTree;
    for (const TTree& tree : trees) {
        if (!only.empty() && std::find(only.begin(), only.end(), tree.Name) == only.end())
            continue;
        const fs::path root = base / tree.Name;
        if (!fs::exists(root))
            tree.Make(root);
        folders->SetDirectory(root.string());
        QElapsedTimer timer;
        timer.start();
        goButton->click();
        const double glimber = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const std::string quoted = "'" + root.string() + "'";
        const double reference = tree.Archives
                                     ? SecondsOf("ugrep -z -l -i -F -r -g '*.txt' needle " + quoted + " > /dev/null")
                                     : SecondsOf("find " + quoted + " -iname '*.zip' > /dev/null");
        const double ratio = reference > 0 ? glimber / reference : 0;
        std::printf("%-16s %8ld %10.3f %12.1f %10.3f %8.1f   (%d rows)\n", tree.Name.c_str(), tree.Folders, glimber,
                    glimber * 1e6 / static_cast<double>(tree.Folders), reference, ratio, results->count());
        std::fflush(stdout);
        if (ratio > worst) {
            worst = ratio;
            worstTree = tree.Name;
        }
    }
    // How soon a stop takes effect in a long walk that finds no archive: Abort is clicked at a
    // fixed moment, and the run must end well within half a second of it.
    const fs::path spread = base / "spread-20439";
    if (only.empty() || std::find(only.begin(), only.end(), "abort") != only.end()) {
        if (!fs::exists(spread))
            MakeSpread(spread);
        folders->SetDirectory(spread.string());
        // Well before the walk of this tree ends (above 100 ms).
        constexpr int abortAfterMs = 40;
        QTimer::singleShot(abortAfterMs, goButton, [goButton] { goButton->click(); });
        QElapsedTimer timer;
        timer.start();
        goButton->click();
        const qint64 ran = timer.elapsed();
        if (ran < abortAfterMs)
            std::printf("abort in a walk: the walk ended after %lld ms, before Abort was due\n", ran);
        else
            std::printf("abort in a walk: run ended %lld ms after Abort was due\n", ran - abortAfterMs);
    }
    std::printf("worst ratio: %.1f (%s)\n", worst, worstTree.c_str());
    form.close();
    return 0;
}
