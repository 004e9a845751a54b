// A lane that cannot make its folder: the run is told, and the lanes there are search its archives.
#include "archivesearch.h"
#include "eventlog.h"
#include "inouterror.h"
#include "manyarchives.h"
#include "searchlanes.h"
#include "testtree.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

TEST(SearchLanesStart, ALaneThatCannotMakeItsFolderIsToldAndTheOtherLanesSearchItsArchives) {
    if (SearchLaneCount() < 2)
        GTEST_SKIP() << "one lane only: none after it to fail";
    TTestTree tree;
    const TManyArchives many(tree);
    TEventLog events;
    TArchiveSearch search(events);
    search.SetText(TManyArchives::Text);
    search.SetCaseSensitive(false);
    search.SetMemberFilters(TManyArchives::Filters);
    search.SetArchiveMask(TManyArchives::Mask);
    search.SetSubfolders(true);
    // The first folder is entered once the first lane's folder is made, before any archive is
    // handed over: files then take the names that the lanes after it make their folders under.
    std::string scratch;
    events.OnEntered = [&](const std::string&) {
        if (!scratch.empty())
            return;
        scratch = search.ScratchPath();
        for (unsigned lane = 2; lane <= SearchLaneCount(); ++lane)
            std::ofstream(scratch + "/" + std::to_string(lane)) << "taken";
    };
    search.Run(many.Start());

    std::set<std::string> lanesTold;
    for (const TSearchNotice& notice : events.Notices) {
        if (!notice.Path.starts_with(scratch + "/"))
            continue;
        EXPECT_EQ(notice.Code, EInOutError::CodeFromErrno(EEXIST, TPathKind::Folder)) << notice.Message;
        EXPECT_TRUE(notice.PathIsFolder);
        EXPECT_TRUE(lanesTold.insert(notice.Path).second) << "told twice: " << notice.Path;
    }
    EXPECT_FALSE(lanesTold.empty()) << "no lane after the first was started, or none was told";
    // Apart from those notices, the run tells what it tells with every lane at work.
    std::vector<std::string> told = events.Log;
    std::erase_if(told, [&](const std::string& line) {
        return line.starts_with("notice ") && line.find(" " + scratch + "/") != std::string::npos;
    });
    EXPECT_EQ(told, many.ExpectedLog());
    EXPECT_EQ(events.Rows, many.ExpectedRows());
}
