// The matches window on one archive, as a user opens it: the time until its first rows show, until
// the listing ends, and the process's peak memory.
//   matches_bench ARCHIVE TEXT [FILTER]
// Prints "first rows S", "listed S", "rows N", "status TEXT" and "peak memory MIB". Runs with any Qt
// platform; offscreen needs no display.
#include "mallocarenas.h"
#include "matcheswindow.h"
#include "openedmembers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTableView>

#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv) {
    KeepBuffersInArenas();
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: matches_bench ARCHIVE TEXT [FILTER]\n", stderr);
        return 2;
    }
    TSearchSettings settings;
    settings.Text = argv[2];
    settings.MemberFilters = {argc > 3 ? argv[3] : "*.txt"};
    settings.ArchiveMasks = {"*.zip"};
    TOpenedMembers opened;
    QElapsedTimer clock;
    clock.start();
    auto* window = new TMatchesWindow(argv[1], settings, opened);
    window->show();
    double firstRows = -1;
    QObject::connect(window->MatchesView->model(), &QAbstractItemModel::rowsInserted, window, [&] {
        if (firstRows < 0)
            firstRows = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    });
    QObject::connect(window, &TMatchesWindow::ListingEnded, &app, [&] {
        const double listed = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("first rows %.3f\nlisted %.3f\nrows %d\nstatus %s\npeak memory %.1f MiB\n", firstRows, listed,
                    window->MatchesView->model()->rowCount(), window->StatusLabel->text().toUtf8().constData(),
                    static_cast<double>(usage.ru_maxrss) / 1024.0);
        window->close();
        app.quit();
    });
    return app.exec();
}
