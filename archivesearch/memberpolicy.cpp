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

} // namespace

TMemberPolicy::TMemberPolicy(const TSearchSettings& settings, bool opensInner, bool firstFileOnly, TSieve sieve,
                             std::string base, bool readsDocuments)
    : FSettings(settings), FOpensInner(opensInner && !settings.ArchiveMasks.empty()), FFirstFileOnly(firstFileOnly),
      FSieve(std::move(sieve)), FReadsDocuments(readsDocuments), FBase(std::move(base)) {}

TMemberPolicy::TSieve TMemberPolicy::SieveOf(const std::optional<TTextSieve>& sieve) {
    if (!sieve || !sieve->Sifts())
        return {};
    return [&sieve = *sieve](std::string_view bytes) { return sieve.MayMatch(bytes); };
}

bool TMemberPolicy::OpensInner(std::string_view name) const {
    return FOpensInner && MemberFitsFilters(name, FSettings.ArchiveMasks);
}

TMemberDecision TMemberPolicy::Consider(const TMemberInfo& member) {
    // The level is a document: its text is what is read, whatever the filters say.
    if (member.DocumentText)
        return {TMemberAction::Write};
    TMemberDecision decision = TextDecision(member);
    decision.Documents = FReadsDocuments && MemberFitsFilters(member.Name, FSettings.MemberFilters);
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
        return {FFirstFileOnly && FFirst.Kept() ? TMemberAction::Check : TMemberAction::Inner};
    if (FFirstFileOnly)
        return FirstFileRule(member);
    // A member that gets no file leaves a file of the same name, written before, in its place.
    if (inner || member.Replaces)
        return {TMemberAction::Write};
    // An empty file never holds a text.
    if (!FSettings.Text.empty() && member.SizeKnown && member.Size == 0)
        return {TMemberAction::Check};
    return {FSieve ? TMemberAction::Look : TMemberAction::Write};
}

// Its file is written when the finder would find it before the one kept so far; whether it could
// be written decides the next member.
TMemberDecision TMemberPolicy::FirstFileRule(const TMemberInfo& member) const {
    if (!FFirst.Takes(member.Path))
        return {TMemberAction::Check};
    return {TMemberAction::Write, true};
}

TMemberAction TMemberPolicy::Look(std::string_view, std::string_view bytes) const {
    return FSieve(bytes) ? TMemberAction::Write : TMemberAction::Check;
}

void TMemberPolicy::Done(const TMemberInfo& member, const TMemberOutcome& outcome) {
    if (!outcome.Written)
        return;
    const std::string file(outcome.File);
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
    if (!FFirstFileOnly || !text)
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
