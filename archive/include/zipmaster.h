#pragma once

#include "extractorsharing.h"
#include "extractsettings.h"
#include "memberconsumer.h"
#include "noticecodes.h"
#include "passwords.h"
#include "stringlist.h"
#include "uniquefd.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class TDocumentKind;
class TLibarchiveReader;
class TZipArchive;
struct TArchiveProblem;
template <class T> class TArchiveResult;
class TInflateJobs;
struct TExtractResult;
class TExtractProgress;
class TNoticeBook;

// Extracts the members of one archive into a folder: those that fit a list of name filters, or
// those that a consumer asks for, member by member (TMemberConsumer). What the file holds decides
// how it is read, not its name: a ZIP through our own reader, a tar (plain or compressed with
// gzip, bzip2, xz, lzma, lzip, lz4 or zstd), 7z, rar, cpio or ISO 9660 image through libarchive.
// Member names are the archive's stored bytes, or the UTF-8 name of a ZIP's Unicode Path field or
// of a 7z, rar or ISO name. Nothing is ever written outside ExtrBaseDir, no link, device or FIFO is
// created (symbolic links, devices and FIFOs are passed by; every name of a hard-linked file is a
// file with its bytes), and no partial file is left behind. Hostile archives stay bounded: a write
// budget per archive (WriteCeiling), ZIP entries that share or overlap data refused, paths past
// the system's limits or deeper than 64 levels refused, decoders whose memory does not grow with
// the member, and for libarchive's formats UnpackBounds. ZIP members packed with store, deflate,
// Deflate64, bzip2, LZMA, zstd, xz and PPMd (through libarchive) are read, and so are those
// encrypted with ZipCrypto or WinZip AES when one of the Passwords fits. A document is read as an
// archive whose one member is its text (TMemberInfo::DocumentText): an office file (OOXML: docx,
// xlsx, pptx; OpenDocument: odt, ods, odp) or an EPUB, known by the members that make it one, and
// a PDF, known by its signature, whose text PdfHelper reads. Problems never raise: they come
// through OnMessage.
class TZipMaster {
public:
    using TMessageEvent = ::TMessageEvent;

    TZipMaster();
    ~TZipMaster();
    TZipMaster(const TZipMaster&) = delete;
    TZipMaster& operator=(const TZipMaster&) = delete;

    // Problems; Message has no trailing line break. May be empty (problems are then dropped).
    TMessageEvent OnMessage;
    // Called on the thread that runs Extract, often (at least every ~50 ms of work and between members)
    // while Extract runs; returning true stops Extract as soon as possible: members not yet written are
    // skipped, a file being written is removed, and no notice is given. May be empty.
    std::function<bool()> OnProgress;
    bool Aborted() const { return FAborted; } // the last Extract was stopped by OnProgress
    const std::string& ExtrBaseDir() const { return FExtrBaseDir; }
    void SetExtrBaseDir(const std::string& dir) { FExtrBaseDir = dir; }
    TExtrOptions ExtrOptions() const { return FExtrOptions; }
    void SetExtrOptions(TExtrOptions options) { FExtrOptions = options; }

    // Reads the archive's directory (for libarchive's formats, its first member). An unreadable
    // archive gives its notice here (never throws) and the next Extract writes nothing. A ZIP cut
    // short gives its notice here too, and the next Extract writes the whole members before the
    // cut; a streamed archive found damaged later gives its notice from Extract, which keeps what
    // it wrote before.
    const std::string& ZipFilename() const { return FZipFilename; }
    void SetZipFilename(const std::string& path);

    // Stand for loading and unloading the extraction library once per run: they start and stop
    // the inflating threads. Extract outside a batch makes its own for that one archive.
    void BeginBatch();
    void EndBatch();

    // How this extractor shares the machine with others that run at the same time, each on a
    // thread of its own: the inflating threads that a batch hands members to, read by BeginBatch
    // (a pool that the extractors share, or else threads of its own and the bytes that may wait for
    // or sit in them; with none, Extract unpacks every member itself); the most of one member it
    // holds whole, and of an archive, when less than WholeBufferLimit, for each of the extractors
    // holds its own; and
    // whom to ask before an archive is read and before room is taken to write (none: this extractor
    // is alone). An archive that the admission turns away is not read and writes nothing, and
    // gives no notice.
    struct TSharing {
        TInflatePool* Pool = nullptr;
        unsigned InflateThreads = 2;
        std::size_t InflateByteBudget = 48u << 20;
        std::uint64_t MemberBufferLimit = DefaultWholeBufferLimit;
        TArchiveAdmission* Admission = nullptr;
    };
    const TSharing& Sharing() const { return FSharing; }
    void SetSharing(const TSharing& sharing) { FSharing = sharing; }

    // Nothing larger than this is held whole in memory, which keeps memory bounded: a larger
    // archive is read from its file as needed instead of in one go, and a larger member (packed
    // or unpacked) is unpacked piece by piece as it is read instead of whole on the inflating
    // threads. Each member in flight holds at most twice this much.
    static constexpr std::uint64_t DefaultWholeBufferLimit = 32u << 20;
    // The largest archive read whole into memory at once.
    static constexpr std::uint64_t ImageLimit = 4u << 20;
    std::uint64_t WholeBufferLimit() const { return FWholeBufferLimit; }
    void SetWholeBufferLimit(std::uint64_t bytes) { FWholeBufferLimit = bytes; }

    // The most that one archive may write: its members are written while their sizes (declared,
    // and the bytes actually produced) fit within this and within what the extraction folder's
    // file system has free less a reserve (the larger of 1 GiB and a tenth of the file system).
    // A member that would pass it is not written and gets the "too large" notice. Default 4 GiB.
    std::uint64_t WriteCeiling() const { return FWriteCeiling; }
    void SetWriteCeiling(std::uint64_t bytes) { FWriteCeiling = bytes; }

    // What an archive read through libarchive may unpack only to pass it by, and how much the
    // process may grow meanwhile; past either the reading stops with a NcUnpackBound notice.
    const TUnpackBounds& UnpackBounds() const { return FUnpackBounds; }
    void SetUnpackBounds(const TUnpackBounds& bounds) { FUnpackBounds = bounds; }

    // The passwords tried, in turn, on encrypted ZIP members; null or empty: none. A password counts
    // as fitting a member only when the member's own check says so (ZipCrypto's check byte and then
    // the CRC of its bytes, WinZip AES's verifier and then its authentication code). Shared, never
    // copied: the last holder wipes them.
    const TPasswords& Passwords() const { return FPasswords; }
    void SetPasswords(TPasswords passwords) { FPasswords = std::move(passwords); }
    // The most tries of a password that does not fit a member that one Extract may make: deriving
    // a WinZip AES key is slow on purpose, and a hostile archive may hold a million members. The
    // members after are not tried and get the NcPasswordTriesSpent notice. Default 1000.
    static constexpr std::uint64_t DefaultPasswordTries = 1000;
    std::uint64_t PasswordTries() const { return FPasswordTries; }
    void SetPasswordTries(std::uint64_t tries) { FPasswordTries = tries; }
    // Tries of passwords that did not fit, made by the last Extract.
    std::uint64_t PasswordTriesMade() const { return FPasswordTriesMade; }
    // How a PDF's text is read (TPdfHelper): the program and its limits.
    const TPdfHelper& PdfHelper() const { return FPdfHelper; }
    void SetPdfHelper(TPdfHelper helper) { FPdfHelper = std::move(helper); }

    // Writes every member that fits `filters` below ExtrBaseDir; returns only when every file is
    // written, or when OnProgress stopped it. One member pattern per line (MemberFitsFilters);
    // blank lines are ignored, no other line means every member.
    void Extract(const TStringList& filters);
    // Hands every member to `consumer` and does with it what the consumer says; returns once every
    // member is done with, or when OnProgress stopped it.
    void Extract(TMemberConsumer& consumer);
    // Files written by the last Extract (folders made for folder entries are not counted).
    int SuccessCount() const { return FSuccessCount; }
    // What the files and folders that the last Extract made drew on its write ceiling for: each
    // file's bytes in whole blocks of the file system, at least one, and a block for each folder.
    std::uint64_t BytesWritten() const { return FBytesWritten; }
    // Folders the last Extract made below ExtrBaseDir (those already there are not counted).
    std::size_t FoldersMade() const { return FFoldersMade; }
    // True when the last Extract did with every member what it was to do, without a problem, and
    // was not stopped: below ExtrBaseDir, the files it told of are then the only files it left.
    bool Complete() const { return FComplete; }

private:
    void Notify(int code, const std::string& message) const;
    void NotifyArchive(const TArchiveProblem& problem) const;
    void OpenOtherArchive(const std::string& path, std::optional<TArchiveProblem> asZip);
    TArchiveResult<std::unique_ptr<TLibarchiveReader>> AdmitAndOpenOther(const std::string& path);
    void ReleaseOther();
    void OpenOtherUnlessBroken(const std::string& path, TArchiveProblem problem);
    void ExtractZip(TMemberConsumer& consumer, TNoticeBook& notices, TExtractProgress& progress);
    void ExtractOther(TMemberConsumer& consumer, TNoticeBook& notices, TExtractProgress& progress);
    void ExtractDocument(TMemberConsumer& consumer, TNoticeBook& notices, TExtractProgress& progress);
    void Take(const TExtractResult& result);

    std::string FExtrBaseDir;
    TSharing FSharing;
    TExtrOptions FExtrOptions = ExtrDirNames;
    std::uint64_t FWholeBufferLimit = DefaultWholeBufferLimit;
    std::uint64_t FWriteCeiling = DefaultWriteCeiling;
    std::string FZipFilename;
    TUnpackBounds FUnpackBounds;
    TPasswords FPasswords;
    std::uint64_t FPasswordTries = DefaultPasswordTries;
    std::uint64_t FPasswordTriesMade = 0;
    std::unique_ptr<TZipArchive> FArchive;     // null when the named archive could not be read as a ZIP
    std::unique_ptr<TLibarchiveReader> FOther; // the named archive when libarchive reads it
    TDocumentKind FDocument;                   // what the named file is as a document, if anything
    TUniqueFd FPdf;                            // the named file, when it is a PDF
    TPdfHelper FPdfHelper;
    bool FOtherNamed = false; // the named archive is one that libarchive reads
    // Granted for FOther, each ask's apart, given back as asked once it is done with.
    std::vector<std::uint64_t> FOtherMemory;
    std::unique_ptr<TInflateJobs> FWorkers; // set between BeginBatch and EndBatch
    int FSuccessCount = 0;
    std::size_t FFoldersMade = 0;
    std::uint64_t FBytesWritten = 0;
    bool FComplete = false;
    bool FAborted = false;
};
