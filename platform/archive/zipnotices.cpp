/*
 * Collects problems in a map keyed by notice code, then turns each entry into one message. An
 * entry's member count tells Emit which form to use: zero means only general problems were added,
 * so no names follow. Emit changes nothing, so calling it again repeats the messages.
 */
#include "zipnotices.h"

namespace {

constexpr std::size_t NamesShown = 5;

} // namespace

std::string_view ZipNoticeText(TZipNoticeCode code) noexcept {
    for (const TZipNoticeText& notice : ZipNoticeTexts)
        if (notice.Code == code)
            return notice.Text;
    return "Archive problem";
}

void TZipNoticeBook::Add(const std::string& member, const TZipProblem& problem) {
    TEntry& entry = FEntries[problem.Code];
    if (entry.Count == 0)
        entry.Detail = problem.Detail;
    if (entry.FirstMembers.size() < NamesShown)
        entry.FirstMembers.push_back(member);
    // Counts past the names kept, so the total stays right while the list stays short.
    ++entry.Count;
}

void TZipNoticeBook::AddGeneral(const TZipProblem& problem) {
    TEntry& entry = FEntries[problem.Code];
    if (entry.Detail.empty())
        entry.Detail = problem.Detail;
}

void TZipNoticeBook::Emit(const TMessageEvent& onMessage) const {
    if (!onMessage)
        return;
    for (const auto& [code, entry] : FEntries) {
        std::string message(ZipNoticeText(code));
        if (!entry.Detail.empty())
            message += " (" + entry.Detail + ")";
        if (entry.Count == 0) {
            onMessage(code, message);
            continue;
        }
        message += " - " + std::to_string(entry.Count) + (entry.Count == 1 ? " member: " : " members: ");
        for (std::size_t i = 0; i < entry.FirstMembers.size(); ++i)
            message += (i > 0 ? ", \"" : "\"") + entry.FirstMembers[i] + "\"";
        // With seven members, five names are quoted and ", ..." stands for the other two.
        if (entry.Count > entry.FirstMembers.size())
            message += ", ...";
        onMessage(code, message);
    }
}
