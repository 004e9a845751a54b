#pragma once

#include "passwords.h"

#include <cstddef>
#include <optional>
#include <string>

// Every modal box and every hand-over to the desktop goes through here, so that tests and the
// benchmark harness can answer them instead of a person.
class TUserInteraction {
public:
    virtual ~TUserInteraction() = default;
    // The problems of a run, one per line, in a window of their own with an OK button.
    virtual void ShowProblems(const std::string& text) = 0;
    // An error box with an OK button.
    virtual void ShowError(const std::string& text) = 0;
    // Opens a file with the program the desktop associates with its type; `path` is absolute.
    virtual void OpenFile(const std::string& path) = 0;
    // The problems of a run as ShowProblems shows them, with a button that offers to search the
    // `closed` encrypted archives that no password opened again with one; true when it was
    // clicked. Without an answer of its own, only the problems are shown.
    virtual bool ShowProblemsOfferingPassword(const std::string& text, std::size_t closed);
    // Asks for a password in a box that does not show what is typed; none when it is cancelled.
    // The text typed is made bytes at once, and wiped wherever it is ours to wipe.
    virtual std::optional<TSecretBytes> AskPassword(const std::string& prompt);
};

// The interaction in force: the desktop's boxes unless something else was installed.
TUserInteraction& UserInteraction();

// Installs `interaction` (not owned; it must outlive its use); nullptr restores the desktop's.
void SetUserInteraction(TUserInteraction* interaction);
