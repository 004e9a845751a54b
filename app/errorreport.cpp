#include "errorreport.h"

#include "inouterror.h"
#include "userinteraction.h"

std::string DescribeError(const std::exception& error) {
    std::string text = error.what();
    if (const auto* io = dynamic_cast<const EInOutError*>(&error); io && !io->Path().empty())
        text += "\n" + io->Path();
    return text;
}

void ShowErrorReport(const std::exception& error) {
    UserInteraction().ShowError(DescribeError(error));
}

void TRunReport::Add(int code, const std::string& message, const std::string& path) {
    ++FCount;
    if (FLines.size() < MaxLines)
        FLines.push_back("Error " + std::to_string(code) + " " + message + " in file " + path);
}

std::string TRunReport::Text() const {
    std::string text;
    for (const std::string& line : FLines) {
        if (!text.empty())
            text += '\n';
        text += line;
    }
    if (FCount > FLines.size())
        text += "\n... and " + std::to_string(FCount - FLines.size()) + " more";
    return text;
}

void TRunReport::Clear() {
    FLines.clear();
    FCount = 0;
}
