#pragma once

#include <chrono>
#include <string>
#include <string_view>

// One status line at the bottom of a terminal that redraws itself in place and can be erased
// before other text is written there. Only for a descriptor that is a terminal.
class TProgressLine {
public:
    explicit TProgressLine(int fd) : FFd(fd) {}
    ~TProgressLine() { Erase(); }
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;

    // Whether a redraw is welcome: at most ten a second, erasures for other text between them
    // included, since a terminal slower than the search would hold it up.
    bool Due() const;
    // Draws `head` and then as much of the end of `tail` as the terminal's width leaves room for.
    void Draw(std::string_view head, std::string_view tail);
    // Clears the line, if one is shown, leaving the cursor at its start.
    void Erase();

private:
    int FFd;
    bool FShown = false; // on the terminal now
    bool FDrawn = false; // ever
    std::chrono::steady_clock::time_point FLastDraw;
};
