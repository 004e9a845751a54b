#pragma once

#include "passwords.h"

#include <string>

// Where glimber-find takes passwords from: never the command line or the environment, which other
// processes can read, but a file, or the terminal with echo off. The bytes read are wiped from
// memory once the passwords are made of them.

// What reading passwords gave: the passwords, or why there are none (a message for the user).
struct TPasswordsRead {
    TPasswordList Passwords;
    std::string Error;
    std::string Warning; // when they were read, something the user should know
};

// One password per line of the file at `path`, each line's bytes as they are (UTF-8) without its
// line end ("\n" or "\r\n"); empty lines are passed by. A file that groups or others may read is
// read, with a warning. A pipe works too (--password-file <(...)); at most MaxPasswordFileBytes.
inline constexpr std::size_t MaxPasswordFileBytes = 1u << 20;
TPasswordsRead ReadPasswordFile(const std::string& path);

// Asks for one password on the controlling terminal, which does not echo it. `stopped` is set to
// the signal when SIGINT or SIGTERM came while it asked; the terminal is set back either way.
TPasswordsRead AskPasswordOnTerminal(int& stopped);
