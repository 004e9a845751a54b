#pragma once

#include <zip.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Helpers that build real archives for the extractor's tests with the `zip` command, Python's
// zipfile and libzip's own writer, and look at what an extraction left on disk.
namespace ziptest {

// A fresh folder under the system's temporary folder, removed with everything below it.
class TScratch {
public:
    TScratch();
    ~TScratch();
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;
    const std::string& Path() const { return FPath; }
    std::string operator/(std::string_view name) const { return FPath + "/" + std::string(name); }

private:
    std::string FPath;
};

void WriteBytes(const std::string& path, std::string_view bytes);
std::string ReadBytes(const std::string& path);

// Runs a program (no shell) in `cwd` with its output discarded; returns its exit status.
int RunTool(const std::vector<std::string>& argv, const std::string& cwd);
// Runs `python3 -c script args...`; returns its exit status.
int RunPython(const std::string& script, const std::vector<std::string>& args);

// Writes an archive with libzip's writer; names are stored as given, byte for byte.
struct TLibzipMember {
    std::string Name;
    std::string Data;
    std::int32_t Method = ZIP_CM_DEFLATE;
};
void WriteWithLibzip(const std::string& path, const std::vector<TLibzipMember>& members);

// The bytes of `data` packed with a ZIP method: stored (0), deflate (8), LZMA (14, without an end
// marker), zstd (93) or xz (95), each through its own library.
std::string PackWith(std::int32_t method, std::string_view data);

// A member of an archive written byte by byte, to make what no tool writes: a local header that
// names another member, or a directory entry that uses the local header and data of an earlier
// member (shifted by HeaderShift bytes, so that ranges cross instead of coincide).
struct TRawMember {
    std::string Name;
    std::string Data; // unpacked
    std::int32_t Method = 0;
    std::string LocalName = {}; // when not empty, the local header's name instead of Name
    int SharesWith = -1;        // the index of an earlier member whose bytes this entry points at
    std::int64_t HeaderShift = 0;
    std::uint16_t Flags = 0; // general-purpose bits of both headers
};
std::string RawZip(const std::vector<TRawMember>& members);

// Every entry below `dir` as a relative path; folders end with '/', links with " -> link".
std::set<std::string> TreeBelow(const std::string& dir);

// Text of `size` bytes in lines, varied enough that deflate works for its living.
std::string SampleText(std::size_t size, unsigned seed);

// Fields of a member's local and central headers, patched in place in archive bytes.
enum class THeaderField { Method, Crc, PackedSize, Size };
void PatchMember(std::string& archive, std::string_view memberName, THeaderField field, std::uint32_t value);

} // namespace ziptest
