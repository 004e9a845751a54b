#pragma once

#include <exception>
#include <string>
#include <vector>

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

// The problems of one search run (archive notices, folders skipped), gathered while it goes on so
// that nothing modal stops it, and shown in one box when it ends. Keeps only what the box shows.
class TRunReport {
public:
    static constexpr std::size_t MaxLines = 30;

    // Adds the line "Error " + code + " " + message + " in file " + path.
    void Add(int code, const std::string& message, const std::string& path);
    bool Empty() const { return FCount == 0; }
    // One line per problem, the first MaxLines of them, then "... and N more" for the rest.
    std::string Text() const;
    void Clear();

private:
    std::vector<std::string> FLines;
    std::size_t FCount = 0;
};
