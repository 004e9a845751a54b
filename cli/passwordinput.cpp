#include "passwordinput.h"

#include "uniquefd.h"
#include "writeall.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Room for what is read, wiped when it goes.
class TSecretBuffer {
public:
    explicit TSecretBuffer(std::size_t capacity) : FBytes(capacity) {}
    ~TSecretBuffer() { WipeBytes(FBytes.data(), FBytes.size()); }
    TSecretBuffer(const TSecretBuffer&) = delete;
    TSecretBuffer& operator=(const TSecretBuffer&) = delete;
    char* Data() { return FBytes.data(); }
    std::size_t Capacity() const { return FBytes.size(); }

private:
    std::vector<char> FBytes;
};

// The lines of `text` as passwords, without their ends; empty ones are passed by.
void AddLines(std::string_view text, TPasswordList& passwords) {
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!line.empty())
            passwords.emplace_back(line);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

volatile std::sig_atomic_t AskStopped = 0;

void OnStopWhileAsking(int signal) {
    AskStopped = signal;
}

// SIGINT and SIGTERM end a read from the terminal while they are caught here, rather than kill
// the program with the terminal's echo still off.
class TStopsEndTheRead {
public:
    TStopsEndTheRead() {
        AskStopped = 0;
        struct sigaction action {};
        action.sa_handler = OnStopWhileAsking;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &FInterrupt);
        sigaction(SIGTERM, &action, &FTerminate);
    }
    ~TStopsEndTheRead() {
        sigaction(SIGINT, &FInterrupt, nullptr);
        sigaction(SIGTERM, &FTerminate, nullptr);
    }
    TStopsEndTheRead(const TStopsEndTheRead&) = delete;
    TStopsEndTheRead& operator=(const TStopsEndTheRead&) = delete;

private:
    struct sigaction FInterrupt {};
    struct sigaction FTerminate {};
};

// One line from the terminal, without its end, at most `buffer`'s capacity; false at the end of
// input or when a stop came.
bool ReadLine(int tty, TSecretBuffer& buffer, std::size_t& size) {
    size = 0;
    for (;;) {
        // A stop that comes just before a wait would not end it: the wait is short, and the stop
        // is looked for before each.
        if (AskStopped != 0)
            return false;
        pollfd ready{tty, POLLIN, 0};
        const int polled = poll(&ready, 1, 100);
        if (polled == 0 || (polled < 0 && errno == EINTR))
            continue;
        char c = 0;
        const ssize_t got = polled < 0 ? -1 : read(tty, &c, 1);
        if (got < 0 && errno == EINTR && AskStopped == 0)
            continue;
        if (got <= 0)
            return size > 0 && AskStopped == 0;
        if (c == '\n')
            return true;
        if (size < buffer.Capacity())
            buffer.Data()[size++] = c;
        WipeBytes(&c, 1);
    }
}

} // namespace

TPasswordsRead ReadPasswordFile(const std::string& path) {
    TPasswordsRead read;
    const TUniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!file || fstat(file.Get(), &st) != 0) {
        read.Error = "cannot read the password file " + path + ": " + std::strerror(errno);
        return read;
    }
    if (S_ISDIR(st.st_mode)) {
        read.Error = "cannot read the password file " + path + ": it is a folder";
        return read;
    }
    if (S_ISREG(st.st_mode) && (st.st_mode & (S_IRGRP | S_IROTH)) != 0)
        read.Warning = "warning: other users can read the password file " + path + " (chmod 600 it)";
    TSecretBuffer buffer(MaxPasswordFileBytes + 1);
    std::size_t size = 0;
    for (;;) {
        const ssize_t got =
            RetryOnEintr([&] { return ::read(file.Get(), buffer.Data() + size, buffer.Capacity() - size); });
        if (got < 0) {
            read.Error = "cannot read the password file " + path + ": " + std::strerror(errno);
            return read;
        }
        size += static_cast<std::size_t>(got);
        if (got == 0 || size == buffer.Capacity())
            break;
    }
    if (size > MaxPasswordFileBytes) {
        read.Error = "the password file " + path + " is larger than " + std::to_string(MaxPasswordFileBytes >> 20) +
                     " MiB: is it the right file?";
        return read;
    }
    AddLines(std::string_view(buffer.Data(), size), read.Passwords);
    if (read.Passwords.empty())
        read.Error = "the password file " + path + " holds no password";
    return read;
}

TPasswordsRead AskPasswordOnTerminal(int& stopped) {
    TPasswordsRead read;
    stopped = 0;
    const TUniqueFd tty(open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
    termios before{};
    if (!tty || tcgetattr(tty.Get(), &before) != 0) {
        read.Error = "cannot ask for a password: no terminal to ask on";
        return read;
    }
    TStopsEndTheRead stops;
    termios quiet = before;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL; // the line end still shows, so that what follows starts on a line of its own
    // Quiet before the prompt, so that nothing typed after it is echoed.
    tcsetattr(tty.Get(), TCSAFLUSH, &quiet);
    WriteAll(tty.Get(), "Password: ");
    TSecretBuffer buffer(4096);
    std::size_t size = 0;
    const bool got = ReadLine(tty.Get(), buffer, size);
    tcsetattr(tty.Get(), TCSAFLUSH, &before);
    stopped = AskStopped;
    if (stopped != 0)
        WriteAll(tty.Get(), "\n");
    else if (!got || size == 0)
        read.Error = "no password was given";
    else
        read.Passwords.emplace_back(std::string_view(buffer.Data(), size));
    return read;
}
