// Archive bytes in, extraction into a scratch folder out: whatever the bytes, nothing crashes,
// nothing is written outside the extraction folder, no link is made, no more is written than the
// budget allows, and a stopped extraction gives no notice. Each input runs through both ways an
// archive goes: read into memory with its members unpacked whole, and read from its file with its
// members streamed. The passwords of the encrypted seeds are given, so that decryption is fuzzed
// too, with few tries so that a run stays quick.

#include "extractbox.h"
#include "fuzzconsumer.h"
#include "zipmaster.h"

#include <fstream>
#include <set>
#include <string>
#include <string_view>

namespace {

constexpr std::uint64_t WriteCeiling = 4u << 20;

const TPasswords& Passwords() {
    static const TPasswords passwords = [] {
        auto list = std::make_shared<TPasswordList>();
        list->emplace_back(std::string_view("beta-Pass2"));
        list->emplace_back(std::string_view("alpha-Pass1"));
        return list;
    }();
    return passwords;
}

const TExtractBox& Box() {
    static const TExtractBox box("extract-fuzz");
    return box;
}

void CheckBox() {
    CheckExtractBox(Box(), WriteCeiling);
}

// The files below the extraction folder, as paths relative to it.
std::set<std::string> FilesOut() {
    std::set<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Box().Out))
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), Box().Out).string());
    return files;
}

// Stops through OnProgress after `stopAfter` calls when it is not negative; a stopped extraction
// gives no notice. With `inBatch`, the members unpacked whole go to the inflating threads of a
// batch, and every other member's bytes are turned down when looked at; the files left out are not
// among those told of.
void ExtractOnce(bool streamed, bool inBatch, int stopAfter) {
    fs::create_directory(Box().Out);
    TZipMaster zip;
    zip.SetExtrBaseDir(Box().Out.string());
    zip.SetWriteCeiling(WriteCeiling);
    zip.SetPasswords(Passwords());
    zip.SetPasswordTries(16);
    // A PDF's text would take a process per input: PDFs are told as unread, quickly.
    TPdfHelper noHelper;
    noHelper.Program = "/nonexistent/pdftotext";
    zip.SetPdfHelper(noHelper);
    if (streamed)
        zip.SetWholeBufferLimit(0);
    bool noticed = false;
    zip.OnMessage = [&noticed](int code, const std::string& message) {
        if (code == 0 || message.empty())
            FuzzFail("empty notice", Box().Archive);
        noticed = true;
    };
    if (inBatch)
        zip.BeginBatch();
    TFuzzConsumer consumer({}, {}, inBatch);
    zip.SetZipFilename(Box().Archive.string());
    noticed = false; // notices about the archive itself come before the extraction starts
    int calls = 0;
    zip.OnProgress = [&calls, stopAfter] { return stopAfter >= 0 && ++calls > stopAfter; };
    zip.Extract(consumer);
    if (zip.Aborted() && noticed)
        FuzzFail("a stopped extraction gave a notice", Box().Archive);
    if (zip.Complete() && FilesOut() != consumer.Files)
        FuzzFail("the files written are not those told of", Box().Archive);
    CheckBox();
    fs::remove_all(Box().Out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream archive(Box().Archive, std::ios::binary | std::ios::trunc);
        archive.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // An odd last byte also stops the extractions after a few progress calls, so stopping is
    // fuzzed too.
    int stopAfter = size > 0 && (data[size - 1] & 1) != 0 ? data[size - 1] >> 5 : -1;
    // The byte before it chooses whether the whole-buffer extraction hands members to threads.
    const bool inBatch = size > 1 && (data[size - 2] & 1) != 0;
    ExtractOnce(false, inBatch, stopAfter);
    ExtractOnce(true, false, stopAfter);
    return 0;
}
