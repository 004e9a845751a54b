#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

// What an extraction hands its caller: each member of the archive in turn, and what became of it.
// The extraction knows formats, bounds and names; the consumer knows what the members are for.

// What an extraction knows of a member before it unpacks it. The views stay valid until the
// consumer's next Consider, and, for a member not skipped, until its Done.
struct TMemberInfo {
    std::uint64_t Index = 0;     // its place among the archive's members, from 0
    std::string_view StoredName; // the header's own bytes, no code-page conversion
    // What users see and filters match: the stored name, or the UTF-8 name that the archive also
    // gives (a ZIP's Unicode Path field, a 7z, rar or ISO name).
    std::string_view Name;
    // Where its file goes below the extraction folder, with '/' between the pieces as they are
    // written (escaped: none begins with '.'); empty when its name cannot be written at all.
    std::string_view Path;
    std::uint64_t Size = 0; // declared; checked as it is unpacked
    bool SizeKnown = true;  // false: the archive does not tell, and a Size of 0 means nothing
    int Method = 0;         // a ZIP's compression method; 0 for the other kinds
    bool Encrypted = false;
    bool Folder = false; // a folder entry: nothing to unpack, its folders are made when written
    // An earlier member of this extraction is written to the same Path: a member that gets no
    // file leaves that one in its place.
    bool Replaces = false;
    bool Whole = false; // unpacked whole in memory, so that Look sees its bytes
    // The text of the document that the extraction reads (the archive named is an office file, an
    // EPUB or a PDF): its one member, written as UTF-8 lines, one for each paragraph, cell, text
    // frame or block, with a hidden file beside it that tells where each line stands
    // (TDocumentPlaces). Its name is DocumentTextName.
    bool DocumentText = false;
};

// What is done with a member.
enum class TMemberAction {
    Skip,  // passed by: nothing is read of it and nothing is told of it
    Check, // unpacked and checked without a file, giving the notices that writing it would
    Write, // written to its Path below the extraction folder
    // Written as Write does unless Look turns its bytes down, when they are held whole in memory,
    // or LookAlong's look, when they come piece by piece; then it is only checked. Without a look
    // along, a member streamed is written.
    Look,
    // Written for the caller to open as an archive, under a hidden name in its folder (a '.'
    // before its name), which finders that pass hidden files by never read as text.
    Inner,
};

struct TMemberDecision {
    TMemberAction Action = TMemberAction::Skip;
    // The consumer decides what comes next from this member's outcome: its Done comes before the
    // next member is considered (it is then unpacked on the extracting thread).
    bool OutcomeFirst = false;
    // For Write and Look: a member whose bytes turn out to be a document (an office file, an EPUB
    // or a PDF, known by what it holds) is written under a hidden name, as Inner is, for the caller
    // to open as an archive, whose one member is then its text; Look is not asked about it.
    bool Documents = false;
};

// What became of a member that was not skipped.
struct TMemberOutcome {
    bool Ok = false;       // unpacked (and written, when it was to be) without a problem
    bool Written = false;  // a file was written for it
    std::string_view File; // that file's path below the extraction folder, hidden name included
    // The file is a document, written under a hidden name to be opened as an archive (Documents).
    bool Document = false;
    // For a document's text: the hidden file beside it that tells where its lines stand, by its
    // path below the extraction folder; empty otherwise.
    std::string_view Places;
};

// A look at a member's bytes as they come, piece by piece, for a member too large to hold whole.
class TMemberLookAlong {
public:
    virtual ~TMemberLookAlong() = default;
    virtual void Piece(std::string_view bytes) = 0;
    // Once every piece was seen: whether the member gets its file.
    virtual bool Wanted() = 0;
};

// The caller's side of an extraction (TZipMaster::Extract).
class TMemberConsumer {
public:
    virtual ~TMemberConsumer() = default;
    // Called on the extracting thread, for every member in the archive's order.
    virtual TMemberDecision Consider(const TMemberInfo& member) = 0;
    // For a member taken with Look, once its bytes are unpacked whole and checked: Write, or Check
    // to leave it without a file. Called on any thread, several at once; `member` stays as it is
    // until the member's Done.
    virtual TMemberAction Look(const TMemberInfo& member, std::string_view bytes) const;
    // For a member taken with Look whose bytes come piece by piece: a look at them, or null (the
    // default) to write it. Its file is written, when it is to be, once every piece was seen: a
    // member whose bytes can be read again is read again, another is written as it comes and
    // removed when not wanted. Called on the extracting thread.
    virtual std::unique_ptr<TMemberLookAlong> LookAlong(const TMemberInfo& member) const;
    // What became of a member that was not skipped, in the archive's order, on the extracting
    // thread. A member whose problem is told is not Ok; a stopped extraction tells nothing more.
    virtual void Done(const TMemberInfo& member, const TMemberOutcome& outcome);
};
