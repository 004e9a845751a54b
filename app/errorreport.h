#pragma once

#include <exception>
#include <string>

// The text the standard error report shows for an error: its message, and the path it concerns
// when the error carries one.
std::string DescribeError(const std::exception& error);

// Shows an error box with DescribeError's text.
void ShowErrorReport(const std::exception& error);

// The standard error report: runs a handler and turns an exception escaping it into an error box,
// so that the event loop goes on.
template <class Handler> void ReportErrors(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowErrorReport(error);
    }
}
