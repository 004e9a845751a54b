/*
 * Counts each notice added but stores only the first FMaxLines, so a run with many problems keeps
 * a bounded list.
 */
#include "runreport.h"

std::string TRunReport::Line(const TSearchNotice& notice) {
    return "Error " + std::to_string(notice.Code) + " " + notice.Message +
           (notice.PathIsFolder ? " in folder " : " in file ") + notice.Path;
}

void TRunReport::Add(const TSearchNotice& notice) {
    ++FCount;
    if (FKept.size() < FMaxLines)
        FKept.push_back(notice);
}

std::string TRunReport::Text() const {
    std::string text;
    for (const TSearchNotice& notice : FKept) {
        if (!text.empty())
            text += '\n';
        text += Line(notice);
    }
    // With FMaxLines 2 and five notices added, this gives "... and 3 more".
    if (FCount > FKept.size())
        text += "\n... and " + std::to_string(FCount - FKept.size()) + " more";
    return text;
}

void TRunReport::Clear() {
    // The limit stays, so the next run gathers under the same one.
    FKept.clear();
    FCount = 0;
}
