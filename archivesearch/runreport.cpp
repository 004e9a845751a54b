/*
 * Gathers problems as finished lines up to a limit and counts all of them, so the closing text can
 * tell how many were left out.
 */
#include "runreport.h"

std::string TRunReport::Line(const TSearchNotice& notice) {
    return "Error " + std::to_string(notice.Code) + " " + notice.Message +
           (notice.PathIsFolder ? " in folder " : " in file ") + notice.Path;
}

void TRunReport::Add(const TSearchNotice& notice) {
    ++FCount;
    if (FLines.size() < FMaxLines)
        FLines.push_back(Line(notice));
}

std::string TRunReport::Text() const {
    std::string text;
    for (const std::string& line : FLines) {
        if (!text.empty())
            text += '\n';
        text += line;
    }
    // With a limit of 10000 and 10003 problems added, this appends "... and 3 more".
    if (FCount > FLines.size())
        text += "\n... and " + std::to_string(FCount - FLines.size()) + " more";
    return text;
}

void TRunReport::Clear() {
    FLines.clear();
    FCount = 0;
}
