#include "zipfixture.h"

#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ziptest {

TScratch::TScratch() {
    std::string pattern = (fs::temp_directory_path() / "zipmaster-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch folder");
    FPath = pattern;
}

TScratch::~TScratch() {
    std::error_code ignored;
    fs::remove_all(FPath, ignored);
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int RunTool(const std::vector<std::string>& argv, const std::string& cwd) {
    pid_t child = fork();
    if (child == 0) {
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunPython(const std::string& script, const std::vector<std::string>& args) {
    // The system's own interpreter starts fastest; any python3 on the path will do.
    std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::vector<std::string> argv{python, "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTool(argv, fs::temp_directory_path().string());
}

void WriteWithLibzip(const std::string& path, const std::vector<TLibzipMember>& members) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr)
        throw std::runtime_error("libzip cannot create " + path);
    for (const TLibzipMember& member : members) {
        zip_source_t* source = zip_source_buffer(archive, member.Data.data(), member.Data.size(), 0);
        zip_int64_t index = source ? zip_file_add(archive, member.Name.c_str(), source, ZIP_FL_ENC_RAW) : -1;
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("libzip cannot add " + member.Name);
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), member.Method, 0);
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("libzip cannot write " + path);
    }
}

std::set<std::string> TreeBelow(const std::string& dir) {
    std::set<std::string> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        std::string relative = entry.path().lexically_relative(dir).string();
        if (entry.is_symlink())
            tree.insert(relative + " -> link");
        else if (entry.is_directory())
            tree.insert(relative + "/");
        else
            tree.insert(relative);
    }
    return tree;
}

std::string SampleText(std::size_t size, unsigned seed) {
    static constexpr std::string_view Words[] = {"invoice", "ledger", "total", "customer", "order",   "shipped",
                                                 "pending", "amount", "tax",   "net",      "Glimber", "archive"};
    std::string text;
    // The text depends on `size` and `seed` alone, so a test can build it again and compare.
    // Unsigned arithmetic wraps, and seed 0 still starts from state 1.
    unsigned state = seed * 2654435761u + 1;
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        // The choices use higher bits because the low bits of such a generator repeat quickly: bit
        // 0 just alternates.
        text += Words[(state >> 16) % std::size(Words)];
        text += (state >> 8) % 9 == 0 ? "\n" : " ";
        if ((state >> 4) % 7 == 0)
            text += std::to_string(state % 100000);
    }
    // The loop appends a word, a separator and sometimes a number at once, so it can run past
    // `size`; the tail is cut, perhaps inside a word. Size 0 gives an empty string.
    text.resize(size);
    return text;
}

namespace {

// Overwrites in place, low byte first, so 0x12345678 becomes 78 56 34 12. The length stays the
// same and `at` throws for an offset past the end.
void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutLe16(std::string& bytes, std::size_t at, std::uint16_t value) {
    bytes.at(at) = static_cast<char>(value & 0xFF);
    bytes.at(at + 1) = static_cast<char>(value >> 8);
}

// The offset of the header with `signature` whose name (at `nameOffset`, length at 26 or 28)
// is `memberName`.
std::size_t FindHeader(const std::string& bytes, std::string_view signature, std::size_t nameLengthAt,
                       std::size_t nameOffset, std::string_view memberName) {
    // Goes on one byte after each hit, because packed data may hold the signature by chance. With
    // duplicate names the first match is returned.
    for (std::size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1)) {
        // The two length bytes lie before `nameOffset`, so this check covers reading them as well;
        // a later hit would have even less room.
        if (at + nameOffset > bytes.size())
            break;
        // The casts through unsigned char keep bytes from 0x80 up from being sign-extended into
        // the length.
        std::size_t length = static_cast<unsigned char>(bytes[at + nameLengthAt]) |
                             static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + nameLengthAt + 1])) << 8;
        if (std::string_view(bytes).substr(at + nameOffset, length) == memberName)
            return at;
    }
    throw std::runtime_error("no header for " + std::string(memberName));
}

} // namespace

void PatchMember(std::string& archive, std::string_view memberName, THeaderField field, std::uint32_t value) {
    // Both headers are found before either is changed, so a missing one throws and leaves the
    // archive as it was.
    std::size_t local = FindHeader(archive, "PK\3\4", 26, 30, memberName);
    std::size_t central = FindHeader(archive, "PK\1\2", 28, 46, memberName);
    switch (field) {
    case THeaderField::Method:
        // The central header has two more bytes in front, the version made by, so each field lies
        // 2 further on than in the local header. Patches keep the length, so offsets stay valid.
        PutLe16(archive, local + 8, static_cast<std::uint16_t>(value));
        PutLe16(archive, central + 10, static_cast<std::uint16_t>(value));
        break;
    case THeaderField::Crc:
        PutLe32(archive, local + 14, value);
        PutLe32(archive, central + 16, value);
        break;
    case THeaderField::PackedSize:
        PutLe32(archive, local + 18, value);
        PutLe32(archive, central + 20, value);
        break;
    case THeaderField::Size:
        PutLe32(archive, local + 22, value);
        PutLe32(archive, central + 24, value);
        break;
    }
}

} // namespace ziptest
