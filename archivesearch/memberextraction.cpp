#include "memberextraction.h"

#include "archivesearcher.h"
#include "extractiontest.h"
#include "memberpolicy.h"

#include <filesystem>
#include <system_error>

namespace {

// Copies the file of the wanted member out of the level that holds it, and ends the search there.
class TMemberCopyTest : public TExtractionTest {
public:
    TMemberCopyTest(const std::string& member, const std::string& target) : FMember(member), FTarget(target) {}

    void Begin(const TSearchSettings&) override {}

    TLevelOutcome Test(const TLevelFiles& files, const std::string& base, const std::string& level) override {
        for (const auto& [file, stored] : files.Text) {
            if ((level.empty() ? stored : level + NestingSeparator + stored) != FMember)
                continue;
            namespace fs = std::filesystem;
            std::error_code error;
            FCopied = fs::copy_file(base + "/" + file, FTarget, error);
            if (FCopied)
                fs::permissions(FTarget, fs::perms::owner_read, error);
            return TLevelOutcome::Hit;
        }
        return TLevelOutcome::NoHit;
    }

    bool Copied() const { return FCopied; }

private:
    const std::string& FMember;
    const std::string& FTarget;
    bool FCopied = false;
};

} // namespace

bool ExtractMember(const std::string& archive, const TSearchSettings& settings, const std::string& member,
                   const std::string& target, const std::function<bool()>& stopAsked,
                   const TInnerArchiveSearch::TNoticeEvent& onNotice) {
    TMemberCopyTest test(member, target);
    SearchOneArchive(archive, settings, test, stopAsked, onNotice);
    return test.Copied();
}
