// Archive bytes of the kinds libarchive reads (tar in every compression, 7z, rar, cpio, ISO
// images), extraction into a scratch folder out: whatever the bytes, nothing crashes, nothing is
// written outside the extraction folder, no link, device or FIFO is made, no more is written than
// the budget allows, unpacking stays within small bounds, and a stopped extraction gives no notice.

#include "extractbox.h"
#include "fuzzconsumer.h"
#include "zipmaster.h"

#include <fstream>

namespace {

constexpr std::uint64_t WriteCeiling = 4u << 20;
// Small, so that the fuzzer reaches the bounds instead of spending its time unpacking.
constexpr TUnpackBounds Bounds{.PassByAllowance = 8u << 20, .MemoryGrowth = 256u << 20};

const TExtractBox& Box() {
    static const TExtractBox box("formats-fuzz");
    return box;
}

// Stops through OnProgress after `stopAfter` calls when it is not negative. Every member is asked
// for, or (with `someMembers`) only *.txt ones with *.gz taken as archives inside, so that members
// are passed by too.
void ExtractOnce(int stopAfter, bool someMembers) {
    fs::create_directory(Box().Out);
    TZipMaster zip;
    zip.SetExtrBaseDir(Box().Out.string());
    zip.SetWriteCeiling(WriteCeiling);
    zip.SetUnpackBounds(Bounds);
    TPdfHelper noHelper; // a process per PDF would slow the fuzzing down to nothing
    noHelper.Program = "/nonexistent/pdftotext";
    zip.SetPdfHelper(noHelper);
    bool noticed = false;
    zip.OnMessage = [&noticed](int code, const std::string& message) {
        if (code == 0 || message.empty())
            FuzzFail("empty notice", Box().Archive);
        noticed = true;
    };
    zip.SetZipFilename(Box().Archive.string());
    noticed = false; // notices about the archive itself come before the extraction starts
    int calls = 0;
    zip.OnProgress = [&calls, stopAfter] { return stopAfter >= 0 && ++calls > stopAfter; };
    TFuzzConsumer consumer(someMembers ? TStringList{"*.txt"} : TStringList{},
                           someMembers ? TStringList{"*.gz"} : TStringList{}, false);
    zip.Extract(consumer);
    if (zip.Aborted() && noticed)
        FuzzFail("a stopped extraction gave a notice", Box().Archive);
    CheckExtractBox(Box(), WriteCeiling);
    fs::remove_all(Box().Out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream archive(Box().Archive, std::ios::binary | std::ios::trunc);
        archive.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // An odd last byte also stops the extraction after a few progress calls, so stopping is
    // fuzzed too; the byte before it chooses which members are asked for.
    const int stopAfter = size > 0 && (data[size - 1] & 1) != 0 ? data[size - 1] >> 5 : -1;
    ExtractOnce(stopAfter, size > 1 && (data[size - 2] & 1) != 0);
    return 0;
}
