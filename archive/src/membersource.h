#pragma once

#include "archiveresult.h"
#include "memberconsumer.h"
#include "outputfiles.h"
#include "writebudget.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Where a member's file goes, for a source that writes one.
struct TMemberTarget {
    // The folder its file goes in, opened (and made) when called: at once, or, for a member that
    // Look may turn down, only once its bytes are let through. May be called on any thread.
    std::function<TArchiveResult<TFolderHandle>()> Folder;
    std::string Leaf;
    std::string_view File;                  // its path below the extraction folder, as written
    TWriteBudget* Budget;                   // what it may draw on beyond its reservation
    TWriteBudget::TReservation Reservation; // its declared size; kept once the file is written
    // When set, asked with its bytes once they are unpacked whole: false leaves it without a file.
    std::function<bool(std::string_view bytes)> Wanted;
    // When set, a look at its bytes as they stream (TMemberConsumer::LookAlong), which may be null;
    // without one it is written as it streams.
    std::function<std::unique_ptr<TMemberLookAlong>()> LookAlong;
    // When set, the first bytes written (HeadSize at most) are kept here, for a member written as
    // it streams, which Wanted never sees.
    std::string* Head = nullptr;
    static constexpr std::size_t HeadSize = 1024;
};

// What became of one member, filled in by its source on the extracting thread or, for a member
// handed to the inflating threads, on one of them: Ready is set last.
struct TUnpackSlot {
    TArchiveStatus Result;
    bool NoFile = false;      // Wanted turned its bytes down: it was only checked
    bool EndsReading = false; // its problem ended the reading of the archive: told as the archive's
    bool Sniffed = false;     // its bytes were looked at whole for a document (TMemberDecision::Documents)
    bool Document = false;    // and they are one
    std::string Head;         // its first bytes, for a member that streamed (TMemberTarget::Head)
    std::atomic<bool> Ready = false;
};

// One kind of archive as the member loop reads it: its members one after another, and how one is
// unpacked. Only the member last given by Next can be unpacked.
class TMemberSource {
public:
    virtual ~TMemberSource() = default;
    // The next member (Path and Replaces not filled in), null at the end, or the problem that ends
    // the reading. What it points to stays valid until the next call, or, for a source that
    // unpacks on other threads (Finish), for the whole extraction.
    virtual TArchiveResult<const TMemberInfo*> Next() = 0;
    // A problem of the member that its header shows before its name is looked at.
    virtual TArchiveStatus OwnData() const { return {}; }
    // A problem that keeps the member's bytes from being unpacked (encryption, method). An
    // encrypted member has the passwords tried on it here.
    virtual TArchiveStatus CanUnpack() = 0;
    // Unpacks the member and writes its file to `target` or, without one, only checks it; a folder
    // entry only has its folders made. Fills in `slot` now or, unless `here`, maybe later on
    // another thread; `slot` must stay where it is until then.
    virtual void Unpack(std::optional<TMemberTarget> target, bool here, TUnpackSlot& slot) = 0;
    // Returns once every member handed to other threads is done.
    virtual void Finish() {}
};
