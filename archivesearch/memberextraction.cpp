#include "memberextraction.h"

#include "archivesearcher.h"
#include "extractiontest.h"
#include "innerarchives.h"
#include "memberpolicy.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace {

// The search's rules for the members on the way to the one wanted only: that member, and the
// archives inside that hold it. Every other member is passed by.
class TWantedMemberRules final : public TLevelConsumer {
public:
    TWantedMemberRules(const TSearchSettings& settings, const std::string& level, bool opensInner,
                       const std::string& base, const std::string& wanted)
        : FRules(settings, TMemberPolicy::TOptions{.OpensInner = opensInner}, base),
          FPrefix(level.empty() ? level : level + NestingSeparator), FWanted(wanted) {}

    TMemberDecision Consider(const TMemberInfo& member) override {
        const std::string name = FPrefix + std::string(member.Name);
        // The member wanted is copied as it is stored, even one that the search opens as an archive
        // or reads as a document.
        if (name == FWanted)
            return {member.Folder ? TMemberAction::Check : TMemberAction::Write};
        const bool onTheWay = FWanted.starts_with(name + NestingSeparator);
        return onTheWay ? FRules.Consider(member) : TMemberDecision{TMemberAction::Skip};
    }
    void Done(const TMemberInfo& member, const TMemberOutcome& outcome) override {
        FRules.Done(member, outcome);
        if (outcome.Written && FPrefix + std::string(member.Name) == FWanted)
            FWantedFile = {std::string(outcome.File), std::string(member.Name)};
    }
    // The member wanted is among the level's text, whatever the filters say of it.
    TLevelFiles Files(bool complete) const override {
        TLevelFiles files = FRules.Files(complete);
        if (FWantedFile)
            files.Text[FWantedFile->first] = FWantedFile->second;
        return files;
    }

private:
    TMemberPolicy FRules;
    std::optional<std::pair<std::string, std::string>> FWantedFile; // its file and its name
    std::string FPrefix; // the level's name and the separator, empty for the archive itself
    const std::string& FWanted;
};

// Copies the file of the wanted member out of the level that holds it, and ends the search there.
class TMemberCopyTest : public TExtractionTest {
public:
    TMemberCopyTest(const std::string& member, const std::string& target) : FMember(member), FTarget(target) {}

    void Begin(const TSearchSettings&) override {}

    std::unique_ptr<TLevelConsumer> LevelConsumer(const TSearchSettings& settings, const std::string& level,
                                                  bool opensInner, const std::string& base) const override {
        return std::make_unique<TWantedMemberRules>(settings, level, opensInner, base, FMember);
    }

    TLevelOutcome Test(const TLevelFiles& files, const std::string& base, const std::string& level) override {
        for (const auto& [file, stored] : files.Text) {
            if (NestedName(level, stored) != FMember)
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
    // References, so both strings must outlive the test.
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
