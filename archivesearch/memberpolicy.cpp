#include "memberpolicy.h"

#include "membername.h"

#include <algorithm>
#include <utility>

namespace {

// A hidden file's path as it would be without the dot that hides it: archives inside are opened in
// the order of the paths they would have had.
std::string UnhiddenPath(const std::string& path) {
    const std::size_t leaf = path.rfind('/') + 1; // 0 when there is no slash
    if (path.compare(leaf, 1, ".") != 0)
        return path;
    return path.substr(0, leaf) + path.substr(leaf + 1);
}

// The sieve's look at a member's bytes as they come.
class TSieveAlong final : public TMemberLookAlong {
public:
    explicit TSieveAlong(const TTextSieve& sieve) : FAlong(sieve) {}
    void Piece(std::string_view bytes) override { FAlong.Piece(bytes); }
    bool Wanted() override { return FAlong.MayMatch(); }

private:
    TTextSieve::TAlong FAlong;
};

} // namespace

TMemberPolicy::TMemberPolicy(const TSearchSettings& settings, TOptions options, std::string base)
    : FSettings(settings), FOptions(options), FBase(std::move(base)) {
    FOptions.OpensInner = FOptions.OpensInner && !settings.ArchiveMasks.empty();
    if (FOptions.Sieve && !FOptions.Sieve->Sifts())
        FOptions.Sieve = nullptr;
}

bool TMemberPolicy::OpensInner(std::string_view name) const {
    return FOptions.OpensInner && MemberFitsFilters(name, FSettings.ArchiveMasks);
}

TMemberDecision TMemberPolicy::Consider(const TMemberInfo& member) {
    // The level is a document: its text is what is read, whatever the filters say.
    if (member.DocumentText)
        return {TMemberAction::Write};
    TMemberDecision decision = TextDecision(member);
    decision.Documents = FOptions.ReadsDocuments && MemberFitsFilters(member.Name, FSettings.MemberFilters);
    return decision;
}

TMemberDecision TMemberPolicy::TextDecision(const TMemberInfo& member) const {
    const bool text = MemberFitsFilters(member.Name, FSettings.MemberFilters);
    const bool inner = OpensInner(member.Name);
    if (!text && !inner)
        return {TMemberAction::Skip};
    // The finder never finds a folder.
    if (member.Folder)
        return {TMemberAction::Check};
    // Archives inside are looked into only while the level holds no file that fits the filters.
    if (!text)
        return {FOptions.FirstFileOnly && FFirst.Kept() ? TMemberAction::Check : TMemberAction::Inner};
    if (FOptions.FirstFileOnly)
        return FirstFileRule(member);
    // A member that gets no file leaves a file of the same name, written before, in its place.
    if (inner || member.Replaces)
        return {TMemberAction::Write};
    // An empty file never holds a text.
    if (!FSettings.Text.empty() && member.SizeKnown && member.Size == 0)
        return {TMemberAction::Check};
    return {FOptions.Sieve ? TMemberAction::Look : TMemberAction::Write};
}

// Its file is written when the finder would find it before the one kept so far; whether it could
// be written decides the next member.
TMemberDecision TMemberPolicy::FirstFileRule(const TMemberInfo& member) const {
    if (!FFirst.Takes(member.Path))
        return {TMemberAction::Check};
    return {TMemberAction::Write, true};
}

TMemberAction TMemberPolicy::Look(const TMemberInfo& member, std::string_view bytes) const {
    TTextSieve::TFound found = FOptions.Sieve->Look(bytes);
    switch (found.Kind) {
    case TTextSieve::TFound::TKind::Nothing:
        return TMemberAction::Check;
    case TTextSieve::TFound::TKind::Unsure:
        return TMemberAction::Write;
    case TTextSieve::TFound::TKind::Match:
        break;
    }
    // A member that could not be written gives no hit.
    if (!FOptions.HitsInMemory || member.Path.empty())
        return TMemberAction::Write;
    const std::lock_guard lock(FLookedLock);
    FLooked.insert_or_assign(member.Index, std::move(found.Line));
    return TMemberAction::Check;
}

std::unique_ptr<TMemberLookAlong> TMemberPolicy::LookAlong(const TMemberInfo&) const {
    return std::make_unique<TSieveAlong>(*FOptions.Sieve);
}

void TMemberPolicy::Done(const TMemberInfo& member, const TMemberOutcome& outcome) {
    if (FOptions.HitsInMemory && !outcome.Written) {
        std::optional<TLineExcerpt> line;
        {
            const std::lock_guard lock(FLookedLock);
            if (auto looked = FLooked.extract(member.Index))
                line = std::move(looked.mapped());
        }
        // A member with a problem would have had no file to find.
        if (line && outcome.Ok)
            FMemoryHits.insert_or_assign(std::string(member.Path),
                                         TMemoryHit{std::string(member.Name), std::move(*line)});
    }
    if (outcome.Written)
        Wrote(member, outcome);
}

void TMemberPolicy::Wrote(const TMemberInfo& member, const TMemberOutcome& outcome) {
    const std::string file(outcome.File);
    // The member's file takes the place of one found in memory before.
    FMemoryHits.erase(file);
    if (outcome.Document) {
        FWritten[file] = {std::string(member.Name), false, true, true, {}};
        return;
    }
    if (member.DocumentText) {
        FWritten[file] = {{}, true, false, false, std::string(outcome.Places)};
        return;
    }
    const bool text = MemberFitsFilters(member.Name, FSettings.MemberFilters);
    FWritten[file] = {std::string(member.Name), text, OpensInner(member.Name), false, {}};
    if (!FOptions.FirstFileOnly || !text)
        return;
    if (std::optional<TFirstFile::TMadeWay> madeWay = FFirst.Keep(file, FBase); madeWay && madeWay->Path != file) {
        FWritten.erase(madeWay->Path);
        // A file that could not make way would be found with the kept one.
        FRemovedAll = FRemovedAll && madeWay->Removed;
    }
}

TLevelFiles TMemberPolicy::Files(bool complete) const {
    TLevelFiles files;
    files.Complete = complete && FRemovedAll;
    files.MemoryHits = FMemoryHits;
    std::vector<std::pair<std::string, TInnerArchive>> inner;
    for (const auto& [path, written] : FWritten) {
        files.All.push_back(path);
        if (written.Text)
            files.Text.emplace(path, written.Name);
        if (!written.Places.empty()) {
            files.All.push_back(written.Places);
            files.Places.emplace(path, written.Places);
        }
        if (written.Inner)
            inner.emplace_back(UnhiddenPath(path), TInnerArchive{FBase + "/" + path, written.Name, written.Document});
    }
    std::stable_sort(inner.begin(), inner.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [order, archive] : inner)
        files.Inner.push_back(std::move(archive));
    return files;
}
