// What an extraction hands its consumer, the same for every kind of archive: each member, what the
// consumer decides, and what became of it, in the archive's order.
#include "recordingconsumer.h"

#include "filebytes.h"
#include "tempfolder.h"
#include "zipbuilder.h"
#include "zipfixture.h"
#include "zipmaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>
#include <zip.h>

namespace fs = std::filesystem;
using namespace ziptest;

namespace {

std::string Fixture(const std::string& name) {
    return std::string(GLIMBER_ZIP_FIXTURES) + "/formats/" + name;
}

// readme.txt is passed by, data.csv only checked, the note looked at for the text, folders made and
// archives inside written to be opened.
TMemberDecision TreeRule(const TMemberInfo& member) {
    if (member.Folder)
        return {TMemberAction::Write};
    if (member.Name.ends_with(".tar.gz"))
        return {TMemberAction::Inner};
    if (member.Name == "readme.txt")
        return {TMemberAction::Skip};
    if (member.Name == "data.csv")
        return {TMemberAction::Check};
    return {TMemberAction::Look};
}

bool HoldsInvoice(std::string_view bytes) {
    return bytes.find("invoice") != std::string_view::npos;
}

// A folder's declared size is the kind's own (an ISO image gives its sectors), and an ISO image
// also lists its root, the extraction folder itself: both are left out.
using TConsideredRow = std::tuple<std::string, std::string, std::uint64_t, bool, TMemberAction>;
using TDoneRow = std::tuple<std::string, bool, bool, std::string>;

std::set<TConsideredRow> ConsideredRows(const TRecordingConsumer& consumer) {
    std::set<TConsideredRow> rows;
    for (const TRecordingConsumer::TConsidered& c : consumer.Considered)
        if (!c.Path.empty())
            rows.emplace(c.Name, c.Path, c.Folder ? 0 : c.Size, c.Folder, c.Action);
    return rows;
}

std::set<TDoneRow> DoneRows(const TRecordingConsumer& consumer) {
    std::set<TDoneRow> rows;
    for (const TRecordingConsumer::TDone& d : consumer.Dones)
        if (d.Name != "./")
            rows.emplace(d.Name, d.Ok, d.Written, d.File);
    return rows;
}

class MemberConsumer : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(Out);
        Zip.SetExtrBaseDir(Out);
        Zip.OnMessage = [this](int, const std::string& message) { Messages.push_back(message); };
    }
    void Extract(const std::string& archive, TRecordingConsumer& consumer) {
        Zip.SetZipFilename(archive);
        Zip.Extract(consumer);
    }

    TTempFolder Scratch;
    std::string Out = Scratch / "out";
    TZipMaster Zip;
    std::vector<std::string> Messages;
};

TEST_F(MemberConsumer, EveryKindHandsTheSameMembersAndOutcomesToTheConsumer) {
    const std::string note = "docs/deep/note.txt";
    const std::set<TConsideredRow> considered{
        {"docs/", "docs", 0, true, TMemberAction::Write},
        {"docs/deep/", "docs/deep", 0, true, TMemberAction::Write},
        {note, note, 34, false, TMemberAction::Look},
        {"readme.txt", "readme.txt", 15, false, TMemberAction::Skip},
        {"data.csv", "data.csv", 11, false, TMemberAction::Check},
    };
    const std::set<TDoneRow> done{
        {"docs/", true, false, ""},
        {"docs/deep/", true, false, ""},
        {note, true, true, note},
        {"data.csv", true, false, ""},
    };
    for (const char* kind : {"tree.zip", "tree.tar", "tree.tar.gz", "tree.tar.xz", "tree-solid.7z", "tree-nonsolid.7z",
                             "tree.cpio", "tree.iso", "nested.zip"}) {
        SCOPED_TRACE(kind);
        fs::remove_all(Out);
        fs::create_directory(Out);
        Messages.clear();
        TRecordingConsumer outer(TreeRule, HoldsInvoice), inside(TreeRule, HoldsInvoice);
        Extract(Fixture(kind), outer);
        TRecordingConsumer& consumer = std::string(kind) == "nested.zip" ? inside : outer;
        if (&consumer == &inside) {
            // The tarball inside goes to a hidden name, to be opened in turn.
            ASSERT_EQ(outer.WrittenFiles(), std::vector<std::string>{"inner/.tree.tar.gz"});
            const std::string inner = Scratch / "tree.tar.gz";
            fs::rename(Out + "/inner/.tree.tar.gz", inner);
            fs::remove_all(Out);
            fs::create_directory(Out);
            Extract(inner, inside);
        }
        EXPECT_TRUE(Messages.empty());
        EXPECT_TRUE(Zip.Complete());
        EXPECT_EQ(ConsideredRows(consumer), considered);
        EXPECT_EQ(DoneRows(consumer), done);
        EXPECT_EQ(TreeBelow(Out), (std::set<std::string>{"docs/", "docs/deep/", note}));
        EXPECT_EQ(ReadBytes(Out + "/" + note), "first line\nthe invoice 42 is here\n");
    }
}

// The outcomes come in the archive's order, whichever thread unpacked each member; one asked for
// first comes before the next member is considered. A member written where an earlier one was is
// told that it replaces it.
TEST_F(MemberConsumer, OutcomesComeInTheArchivesOrder) {
    std::vector<TRawMember> members;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "m" + std::to_string(i) + ".txt";
        // Large members go to the inflating threads, small ones are unpacked here.
        members.push_back({name, i % 3 == 0 ? SampleText(200u << 10, i) : "small " + name, ZIP_CM_DEFLATE});
    }
    members.push_back({"m1.txt", "again", ZIP_CM_STORE});
    const std::string archive = Scratch / "order.zip";
    WriteBytes(archive, RawZip(members));
    TRecordingConsumer consumer([](const TMemberInfo& member) {
        if (member.Name == "m7.txt")
            return TMemberDecision{TMemberAction::Write, true};
        return TMemberDecision{member.Name == "m5.txt" ? TMemberAction::Check : TMemberAction::Write};
    });
    Zip.BeginBatch();
    Extract(archive, consumer);
    Zip.EndBatch();
    ASSERT_EQ(consumer.Dones.size(), consumer.Considered.size());
    for (std::size_t i = 0; i < consumer.Dones.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(consumer.Dones[i].Name, consumer.Considered[i].Name);
        EXPECT_TRUE(consumer.Dones[i].Ok);
        EXPECT_EQ(consumer.Dones[i].Written, consumer.Considered[i].Name != "m5.txt");
        EXPECT_EQ(consumer.Considered[i].Replaces, i == 12);
    }
    EXPECT_EQ(consumer.Dones[7].ConsideredBefore, 8u) << "m7.txt's outcome came before m8.txt was considered";
    EXPECT_EQ(ReadBytes(Out + "/m1.txt"), "again");
    EXPECT_EQ(consumer.NameAt("m1.txt"), "m1.txt");
}

// Look sees the bytes of a member held whole, and a member it turns down gets no file and no
// folder; an archive to be opened gets a hidden name, which the limits of a path count too; the
// notices are those of the checks every member has, whatever the consumer decided.
TEST_F(MemberConsumer, LookAndInnerWriteWhatTheConsumerAsks) {
    const std::string archive = Scratch / "asks.zip";
    WriteBytes(archive, RawZip({{"keep/yes.txt", "the invoice", ZIP_CM_DEFLATE},
                                {"drop/no.txt", "nothing", ZIP_CM_DEFLATE},
                                {"in/a.zip", "an archive", ZIP_CM_STORE},
                                {"../evil.zip", "climbs out", ZIP_CM_STORE},
                                {std::string(255, 'n') + ".zip", "its hidden name is too long", ZIP_CM_STORE}}));
    TRecordingConsumer consumer(
        [](const TMemberInfo& member) {
            return TMemberDecision{member.Name.ends_with(".zip") ? TMemberAction::Inner : TMemberAction::Look};
        },
        HoldsInvoice);
    Extract(archive, consumer);
    EXPECT_EQ(TreeBelow(Out), (std::set<std::string>{"keep/", "keep/yes.txt", "in/", "in/.a.zip"}));
    EXPECT_EQ(consumer.Looked, 2);
    EXPECT_EQ(consumer.WrittenFiles(), (std::vector<std::string>{"in/.a.zip", "keep/yes.txt"}));
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_TRUE(Messages[0].starts_with(NoticeText(NcUnsafeName))) << Messages[0];
    EXPECT_TRUE(Messages[1].starts_with(NoticeText(NcNameTooLong))) << Messages[1];
    EXPECT_FALSE(Zip.Complete());
}

} // namespace
