/*
 * Collects problems under their code and turns each code into one message at the end. Add and
 * AddGeneral fill the same map entry, and its member count tells Emit which form the message
 * takes.
 */
#include "noticebook.h"

namespace {

constexpr std::size_t NamesShown = 5;

} // namespace

std::string_view NoticeText(TNoticeCode code) noexcept {
    for (const TNoticeText& notice : NoticeTexts)
        if (notice.Code == code)
            return notice.Text;
    return "Archive problem";
}

void TNoticeBook::Add(const std::string& member, const TArchiveProblem& problem) {
    TEntry& entry = FEntries[problem.Code];
    if (entry.Count == 0)
        entry.Detail = problem.Detail;
    // Only the first names are kept, so memory stays small however many members fail; the count
    // still includes them all.
    if (entry.FirstMembers.size() < NamesShown)
        entry.FirstMembers.push_back(member);
    ++entry.Count;
}

void TNoticeBook::AddGeneral(const TArchiveProblem& problem) {
    // Count is left alone: an entry still at 0 when emitted concerns no member and gets no list of
    // names.
    TEntry& entry = FEntries[problem.Code];
    if (entry.Detail.empty())
        entry.Detail = problem.Detail;
}

void TNoticeBook::Emit(const TMessageEvent& onMessage) const {
    if (!onMessage)
        return;
    for (const auto& [code, entry] : FEntries) {
        std::string message(NoticeText(code));
        if (!entry.Detail.empty())
            message += " (" + entry.Detail + ")";
        if (entry.Count == 0) {
            onMessage(code, message);
            continue;
        }
        message += " - " + std::to_string(entry.Count) + (entry.Count == 1 ? " member: " : " members: ");
        for (std::size_t i = 0; i < entry.FirstMembers.size(); ++i)
            message += (i > 0 ? ", \"" : "\"") + entry.FirstMembers[i] + "\"";
        // With 7 members the message says 7, names the first 5 and ends in ", ...".
        if (entry.Count > entry.FirstMembers.size())
            message += ", ...";
        onMessage(code, message);
    }
}
