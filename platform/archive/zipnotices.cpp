#include "zipnotices.h"

namespace {

constexpr std::size_t NamesShown = 5;

} // namespace

void TZipNoticeBook::Add(TZipNoticeCode code, const std::string& member, const std::string& detail) {
    TEntry& entry = FEntries[code];
    if (entry.Count == 0)
        entry.Detail = detail;
    if (entry.FirstMembers.size() < NamesShown)
        entry.FirstMembers.push_back(member);
    ++entry.Count;
}

void TZipNoticeBook::AddGeneral(TZipNoticeCode code, const std::string& detail) {
    TEntry& entry = FEntries[code];
    if (entry.Detail.empty())
        entry.Detail = detail;
}

void TZipNoticeBook::Emit(const TZipMaster::TMessageEvent& onMessage) const {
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
        if (entry.Count > entry.FirstMembers.size())
            message += ", ...";
        onMessage(code, message);
    }
}
