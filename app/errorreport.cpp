/*
 * Turns an exception into text and shows it in an error box.
 */
#include "errorreport.h"

#include "inouterror.h"
#include "userinteraction.h"

std::string DescribeError(const std::exception& error) {
    std::string text = error.what();
    // Other exception types cast to null and keep the bare message.
    if (const auto* io = dynamic_cast<const EInOutError*>(&error); io && !io->Path().empty())
        text += "\n" + io->Path();
    return text;
}

void ShowErrorReport(const std::exception& error) {
    UserInteraction().ShowError(DescribeError(error));
}
