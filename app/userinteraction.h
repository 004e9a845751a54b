#pragma once

#include "passwords.h"

#include <cstddef>
#include <optional>
#include <string>

class TRunReport;

// Every modal box, every file dialog and every hand-over to the desktop goes through here, so that
// tests and the benchmark harness can answer them instead of a person.
class TUserInteraction {
public:
    virtual ~TUserInteraction() = default;
    // The problems of a run, archive by archive, in a window of their own with an OK button.
    virtual void ShowProblems(const TRunReport& problems) = 0;
    // An error box with an OK button.
    virtual void ShowError(const std::string& text) = 0;
    // Opens a file with the program the desktop associates with its type; `path` is absolute.
    virtual void OpenFile(const std::string& path) = 0;
    // Asks for the path of a file to write, in a save dialog titled `title` that offers `filters`
    // ("Text files (*.txt);;CSV files (*.csv)"); empty when the user cancels.
    virtual std::string AskSavePath(const std::string& title, const std::string& filters) = 0;
    // The problems of a run as ShowProblems shows them, with a button that offers to search the
    // `closed` encrypted archives that no password opened again with one; true when it was
    // clicked. Without an answer of its own, only the problems are shown.
    virtual bool ShowProblemsOfferingPassword(const TRunReport& problems, std::size_t closed);
    // Asks for a password in a box that does not show what is typed; none when it is cancelled.
    // The text typed is made bytes at once, and wiped wherever it is ours to wipe.
    virtual std::optional<TSecretBytes> AskPassword(const std::string& prompt);
};

// The interaction in force: the desktop's boxes unless something else was installed.
TUserInteraction& UserInteraction();

// Installs `interaction` (not owned; it must outlive its use); nullptr restores the desktop's.
void SetUserInteraction(TUserInteraction* interaction);
