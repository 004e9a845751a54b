// Archives read through libarchive in hand at once under the lanes' admission: one is read while
// another is in the middle of its members, within the memory their headers declare, and only a
// kind whose headers do not tell waits for the other to end.
#include "admissionledger.h"
#include "filebytes.h"
#include "tempfolder.h"
#include "zipmaster.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A job's asks, answered by the ledger as the lanes answer them. The test runs on one thread, so
// an ask that would wait is taken as not granted, and written down.
class TLedgerAdmission final : public TArchiveAdmission {
public:
    TLedgerAdmission(TAdmissionLedger& ledger, TAdmissionLedger::TJobId job) : FLedger(ledger), FJob(job) {}

    bool ReadAlone() override { return Granted(FLedger.ReadAlone(FJob)); }
    bool TakeMemory(std::uint64_t bytes) override { return Granted(FLedger.TakeMemory(FJob, bytes)); }
    void GiveMemoryBack(std::uint64_t bytes) override { FLedger.GiveMemoryBack(FJob, bytes); }
    bool GrowthIsOwn() override { return Granted(FLedger.Outgrew(FJob)); }
    TRoomToWrite RoomAlone() override { return FLedger.RoomAlone(FJob); }
    bool TakeRoom(std::uint64_t bytes) override { return Granted(FLedger.TakeRoom(FJob, bytes)); }
    void GiveRoomBack(std::uint64_t bytes) override { FLedger.GiveRoomBack(FJob, bytes); }

    bool NotGranted = false; // some ask was refused, or would have waited

private:
    bool Granted(TAdmissionLedger::TDecision decision) {
        NotGranted |= decision.Answer != TAdmissionLedger::TAnswer::Granted;
        return decision.Answer == TAdmissionLedger::TAnswer::Granted;
    }

    TAdmissionLedger& FLedger;
    TAdmissionLedger::TJobId FJob;
};

std::string Fixture(const std::string& name) {
    return std::string(GLIMBER_ZIP_FIXTURES) + "/formats/" + name;
}

} // namespace

// The first archive, a tar.gz, is in the middle of its members when the second is read whole
// beside it: the second gets all it asks for, unless its kind must be read alone.
TEST(BesideOthers, ArchivesReadThroughLibarchiveAreInHandAtOnceUnlessTheirHeadersDoNotTell) {
    TTempFolder scratch;
    const std::string rar = scratch / "cut.rar";
    WriteBytes(rar, std::string("Rar!\x1a\x07\x00", 7) + "no more of a rar");
    struct TCase {
        const char* Name;
        std::string Second;
        bool ReadsAlone;
    } cases[] = {
        {"another tar.gz", Fixture("tree.tar.gz"), false}, {"a tar.bz2", Fixture("tree.tar.bz2"), false},
        {"a tar.xz", Fixture("tree.tar.xz"), false},       {"a tar.zst", Fixture("tree.tar.zst"), false},
        {"a tar.lz", Fixture("tree.tar.lz"), false},       {"a tar.lz4", Fixture("tree.tar.lz4"), false},
        {"a solid 7z", Fixture("tree-solid.7z"), false},   {"a rar", rar, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TAdmissionLedger ledger({.Processors = 2});
        ledger.RoomLookedAt({4096, std::uint64_t{1} << 40});
        const TAdmissionLedger::TJobId first = ledger.Submit();
        const TAdmissionLedger::TJobId second = ledger.Submit();
        ASSERT_EQ(ledger.TakeJob(), first);
        ASSERT_EQ(ledger.TakeJob(), second);
        TLedgerAdmission firstAdmission(ledger, first), secondAdmission(ledger, second);

        TZipMaster firstZip, secondZip;
        for (const auto& [zip, admission, folder] :
             {std::tuple{&firstZip, &firstAdmission, "first"}, std::tuple{&secondZip, &secondAdmission, "second"}}) {
            fs::create_directories(scratch / folder);
            zip->SetExtrBaseDir(scratch / folder);
            zip->SetSharing({.Admission = admission});
        }
        bool secondRead = false;
        firstZip.OnProgress = [&] {
            if (!secondRead) {
                secondRead = true;
                secondZip.SetZipFilename(c.Second);
                secondZip.Extract(TStringList{"*.txt"});
            }
            return false;
        };
        firstZip.SetZipFilename(Fixture("tree.tar.gz"));
        firstZip.Extract(TStringList{"*.txt"});

        ASSERT_TRUE(secondRead);
        EXPECT_TRUE(firstZip.Complete());
        EXPECT_GT(firstZip.SuccessCount(), 0);
        EXPECT_FALSE(firstAdmission.NotGranted);
        EXPECT_FALSE(ledger.SearchedAgain(first));
        EXPECT_EQ(secondAdmission.NotGranted, c.ReadsAlone);
        if (!c.ReadsAlone) {
            EXPECT_TRUE(secondZip.Complete());
            EXPECT_EQ(secondZip.SuccessCount(), firstZip.SuccessCount());
        }
        fs::remove_all(scratch / "first");
        fs::remove_all(scratch / "second");
    }
}
