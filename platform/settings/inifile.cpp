#include "inifile.h"

#include "wildcard.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t MaxStringLength = 1023;
constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

// ---- The text of the file, line by line ----

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The form of `value` that reads back as `value`: quoted only when reading would otherwise trim or
// unquote it.
std::string Stored(const std::string& value) {
    if (Unquote(Trim(value)) == value)
        return value;
    return '"' + value + '"';
}

enum class TLineKind { Other, Section, Key };

struct TParsedLine {
    TLineKind Kind = TLineKind::Other;
    std::string_view Name;  // the section's or key's name, trimmed
    std::string_view Value; // a key's value, trimmed, quotes still on
};

// Comments, blank lines and lines without "=" are Other. A header's name runs to its first "]"
// (or to the end of the line when it has none).
TParsedLine ParseLine(std::string_view text) {
    const std::string_view body = Trim(text);
    if (body.empty() || body.front() == ';')
        return {};
    if (body.front() == '[') {
        const std::string_view inner = body.substr(1);
        return {TLineKind::Section, Trim(inner.substr(0, inner.find(']'))), {}};
    }
    const std::size_t equals = body.find('=');
    if (equals == std::string_view::npos)
        return {};
    return {TLineKind::Key, Trim(body.substr(0, equals)), Trim(body.substr(equals + 1))};
}

struct TIniLine {
    std::string Text; // without its line end
    std::string Eol;  // "\r\n", "\n" or "\r"; empty only for a last line that has none
};

// The lines of a settings file, edited in memory. Content() gives back every byte of lines that no
// edit touched.
class TIniText {
public:
    explicit TIniText(std::string_view content) {
        if (content.starts_with(Utf8Bom)) {
            FBom = Utf8Bom;
            content.remove_prefix(Utf8Bom.size());
        }
        while (!content.empty()) {
            const std::size_t end = content.find_first_of("\r\n");
            if (end == std::string_view::npos) {
                FLines.push_back({std::string(content), {}});
                break;
            }
            const std::size_t eolLength = content.substr(end, 2) == "\r\n" ? 2 : 1;
            FLines.push_back({std::string(content.substr(0, end)), std::string(content.substr(end, eolLength))});
            content.remove_prefix(end + eolLength);
        }
        const auto withEol = std::ranges::find_if(FLines, [](const TIniLine& line) { return !line.Eol.empty(); });
        FEol = withEol != FLines.end() ? withEol->Eol : "\n";
    }

    std::optional<std::string_view> Value(std::string_view section, std::string_view ident) const {
        const std::optional<std::size_t> at = FindKey(Trim(section), Trim(ident));
        if (!at)
            return std::nullopt;
        return Unquote(ParseLine(FLines[*at].Text).Value);
    }

    void SetValue(std::string_view section, std::string_view ident, const std::string& value) {
        section = Trim(section);
        ident = Trim(ident);
        if (const std::optional<std::size_t> at = FindKey(section, ident)) {
            // Only the value changes: the key keeps its spelling and the blanks around "=" stay.
            std::string& text = FLines[*at].Text;
            std::size_t valueStart = text.find('=') + 1;
            while (valueStart < text.size() && IsBlank(text[valueStart]))
                ++valueStart;
            text.replace(valueStart, std::string::npos, Stored(value));
            return;
        }
        std::string line = std::string(ident) + '=' + Stored(value);
        if (const std::optional<std::size_t> at = InsertionPoint(section)) {
            InsertLine(*at, std::move(line));
        } else {
            InsertLine(FLines.size(), '[' + std::string(section) + ']');
            InsertLine(FLines.size(), std::move(line));
        }
    }

    // True when something was removed.
    bool EraseSection(std::string_view section) {
        section = Trim(section);
        const std::size_t before = FLines.size();
        bool inSection = false;
        std::erase_if(FLines, [&](const TIniLine& line) {
            const TParsedLine parsed = ParseLine(line.Text);
            if (parsed.Kind == TLineKind::Section)
                inSection = SameIgnoringCase(parsed.Name, section);
            return inSection;
        });
        return FLines.size() != before;
    }

    std::string Content() const {
        std::string content = FBom;
        for (const TIniLine& line : FLines)
            content.append(line.Text).append(line.Eol);
        return content;
    }

private:
    std::optional<std::size_t> FindKey(std::string_view section, std::string_view ident) const {
        bool inSection = false;
        for (std::size_t i = 0; i < FLines.size(); ++i) {
            const TParsedLine line = ParseLine(FLines[i].Text);
            if (line.Kind == TLineKind::Section)
                inSection = SameIgnoringCase(line.Name, section);
            else if (inSection && line.Kind == TLineKind::Key && SameIgnoringCase(line.Name, ident))
                return i;
        }
        return std::nullopt;
    }

    // Where a new key of `section` goes: after the last key of the section's first occurrence, or
    // right after its header, so that comments and blank lines before the next header stay there.
    std::optional<std::size_t> InsertionPoint(std::string_view section) const {
        std::optional<std::size_t> point;
        for (std::size_t i = 0; i < FLines.size(); ++i) {
            const TParsedLine line = ParseLine(FLines[i].Text);
            if (line.Kind == TLineKind::Section) {
                if (point)
                    return point;
                if (SameIgnoringCase(line.Name, section))
                    point = i + 1;
            } else if (point && line.Kind == TLineKind::Key) {
                point = i + 1;
            }
        }
        return point;
    }

    void InsertLine(std::size_t at, std::string text) {
        if (at > 0 && FLines[at - 1].Eol.empty())
            FLines[at - 1].Eol = FEol;
        FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(at), {std::move(text), FEol});
    }

    std::string FBom;
    std::vector<TIniLine> FLines;
    std::string FEol; // the line end of lines this text adds
};

// Why `section`, `ident` and `value` cannot be written so that they read back; empty when they can.
std::string WhyNotStorable(std::string_view section, std::string_view ident, std::string_view value) {
    const std::string_view key = Trim(ident);
    if (HasLineBreak(section) || section.find(']') != std::string_view::npos)
        return "the section name \"" + std::string(section) + "\" holds a line break or \"]\"";
    if (key.empty() || HasLineBreak(key) || key.find('=') != std::string_view::npos || key.front() == ';' ||
        key.front() == '[')
        return "the name \"" + std::string(ident) + "\" cannot be stored as a key";
    if (HasLineBreak(value))
        return "the value of [" + std::string(section) + "] " + std::string(ident) + " holds a line break";
    return {};
}

// ---- Integers ----

// Decimal digits only, of a value within -2147483647..2147483647 once `negative` is applied.
std::optional<int> DecimalValue(std::string_view digits, bool negative) {
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc{} || end != digits.data() + digits.size() || magnitude > 2147483647u)
        return std::nullopt;
    const int value = static_cast<int>(magnitude);
    return negative ? -value : value;
}

// Hexadecimal digits only, taken as a 32-bit pattern; more than eight significant digits overflow it.
std::optional<int> HexValue(std::string_view digits) {
    std::uint32_t bits = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bits, 16);
    if (error != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    return static_cast<std::int32_t>(bits);
}

std::optional<int> IntegerValue(std::string text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.replace(0, 2, "$");
    std::string_view rest = text;
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    if (rest.starts_with('$'))
        return HexValue(rest.substr(1));
    const bool negative = rest.starts_with('-');
    if (negative || rest.starts_with('+'))
        rest.remove_prefix(1);
    return DecimalValue(rest, negative);
}

// ---- The file on disk ----

class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd() {
        if (FFd >= 0)
            ::close(FFd);
    }
    int Get() const { return FFd; }
    // Closes now, so that a failing close (a full disk seen late) can be reported.
    bool Close() { return ::close(std::exchange(FFd, -1)) == 0; }

private:
    int FFd;
};

// The file's bytes; a missing file is empty. Nothing when the file exists but cannot be read, or is
// not a plain file (a FIFO must not block the program, a folder is not settings).
std::optional<std::string> LoadFile(const std::string& path) {
    TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0)
        return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::string content;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        if (got == 0)
            return content;
        if (got < 0 && errno != EINTR)
            return std::nullopt;
        if (got > 0)
            content.append(buffer, static_cast<std::size_t>(got));
    }
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0 && errno != EINTR)
            return false;
        if (put > 0)
            data.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// A new file beside `target`, under a name no other writer uses; -1 when none can be made.
int CreateTempBeside(const std::string& target, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = target + ".tmp" + std::to_string(::getpid()) + '-' + std::to_string(counter++);
        // 0666 lets the umask decide, as for any file the user creates.
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Replaces the file at `path` by one holding `content`, so that no reader ever sees a part of it.
bool ReplaceFile(const std::string& path, std::string_view content) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::string target = path;
    if (fs::is_symlink(path, error)) {
        target = fs::weakly_canonical(path, error).string();
        if (error)
            return false;
    }
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;

    std::string tempPath;
    TFd fd(CreateTempBeside(target, tempPath));
    if (fd.Get() < 0)
        return false;
    const bool written = WriteAll(fd.Get(), content) && (!exists || ::fchmod(fd.Get(), old.st_mode & 07777) == 0) &&
                         ::fsync(fd.Get()) == 0 && fd.Close() && ::rename(tempPath.c_str(), target.c_str()) == 0;
    if (!written) {
        ::unlink(tempPath.c_str());
        return false;
    }
    // Makes the rename itself durable. The new file is in place already, so a failure here is no
    // failed write.
    const fs::path folderPath = fs::path(target).parent_path();
    TFd folder(::open(folderPath.empty() ? "." : folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0)
        ::fsync(folder.Get());
    return true;
}

std::string WriteErrorMessage(const std::string& path) {
    return "Unable to write to " + path;
}

TIniText LoadForWrite(const std::string& path) {
    const std::optional<std::string> content = LoadFile(path);
    if (!content)
        throw EIniFileError(WriteErrorMessage(path));
    return TIniText(*content);
}

void Save(const std::string& path, const TIniText& text) {
    if (!ReplaceFile(path, text.Content()))
        throw EIniFileError(WriteErrorMessage(path));
}

} // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) const {
    const TIniText text(LoadFile(FFileName).value_or(std::string()));
    const std::optional<std::string_view> value = text.Value(section, ident);
    if (!value)
        return defaultValue;
    return std::string(value->substr(0, MaxStringLength));
}

int TIniFile::ReadInteger(const std::string& section, const std::string& ident, int defaultValue) const {
    return IntegerValue(ReadString(section, ident, {})).value_or(defaultValue);
}

void TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
    if (const std::string reason = WhyNotStorable(section, ident, value); !reason.empty())
        throw EIniFileError(WriteErrorMessage(FFileName) + ": " + reason);
    TIniText text = LoadForWrite(FFileName);
    text.SetValue(section, ident, value);
    Save(FFileName, text);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
    WriteString(section, ident, std::to_string(value));
}

void TIniFile::EraseSection(const std::string& section) {
    TIniText text = LoadForWrite(FFileName);
    if (text.EraseSection(section))
        Save(FFileName, text);
}
