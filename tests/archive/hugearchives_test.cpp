// Archives too large to build and read in scripts/test's time, made at test time from sparse
// files; CI runs them (scripts/check-all).
#include "zipmaster.h"

#include "filebytes.h"
#include "recordingconsumer.h"
#include "runtool.h"
#include "tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// libarchive 3.6.2 cannot read on past a 7z block that holds one member of exactly 2 GiB and calls
// the archive cut short: the archive is read again up to the member after it, the blocks before
// jumped over. The member is zeros, from a sparse file.
TEST(HugeArchives, TheMembersAfterOneOfExactly2GiBInA7zAreRead) {
    TTempFolder scratch;
    const std::string out = scratch / "out";
    fs::create_directory(out);
    const std::string source = scratch / "source";
    fs::create_directory(source);
    WriteBytes(source + "/a-big.bin", "");
    fs::resize_file(source + "/a-big.bin", std::uint64_t{1} << 31);
    WriteBytes(source + "/z-note.txt", "the invoice 42 is here\n");
    const std::string archive = scratch / "big.7z";
    ASSERT_EQ(RunTool({"7zz", "a", "-bso0", "-mx=1", "-ms=off", archive, "a-big.bin", "z-note.txt"}, source), 0);
    fs::remove_all(source);
    std::vector<std::string> notices;
    TZipMaster zip;
    zip.SetExtrBaseDir(out);
    zip.OnMessage = [&notices](int, const std::string& message) { notices.push_back(message); };
    zip.SetZipFilename(archive);
    TRecordingConsumer consumer([](const TMemberInfo& member) {
        return TMemberDecision{member.Name.ends_with(".txt") ? TMemberAction::Write : TMemberAction::Check};
    });
    zip.Extract(consumer);
    EXPECT_TRUE(notices.empty()) << notices.front();
    EXPECT_TRUE(zip.Complete());
    EXPECT_EQ(FilesBelow(out), std::set<std::string>{"z-note.txt"});
    EXPECT_EQ(ReadBytes(out + "/z-note.txt"), "the invoice 42 is here\n");
}

} // namespace
