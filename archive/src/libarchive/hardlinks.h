#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct TLibarchiveEntry;

// Which entries of a tar, cpio or ISO image are names of one file, and whose bytes the member of
// each name holds. A tar keeps the bytes with the file's first name, and its later names are links
// without bytes; a cpio in the newc or crc form keeps them with the last name, the names before it
// holding nothing; an old cpio keeps them with every name. Every name is searched with the file's
// bytes; a link that names no file of the archive is passed by. Single-threaded.
class THardLinks {
public:
    // What becomes of a file entry.
    enum class TPlace {
        Own,    // its member holds its own bytes
        Linked, // its member holds the bytes of entry Holder, Size of them
        Waits,  // its file's bytes come later: the name is Released then
        PassBy, // it names nothing the archive holds
    };
    struct TDecision {
        TPlace Place = TPlace::Own;
        std::uint64_t Holder = 0; // an entry's Number, for Linked
        std::uint64_t Size = 0;
    };
    // A name given later: its member holds the bytes of entry Holder, or nothing when none came.
    struct TName {
        std::string Name;
        std::optional<std::uint64_t> Holder;
        std::uint64_t Size = 0;
    };

    // `bytesWithLastName`: the archive is a cpio, whose links name the file's first name and whose
    // entries state how many names a file has.
    explicit THardLinks(bool bytesWithLastName) : FBytesWithLastName(bytesWithLastName) {}

    // Decides a file entry, in the archive's order.
    TDecision Take(const TLibarchiveEntry& entry);
    // The names that waited for the bytes that the entry just taken brings, to be given after it.
    std::vector<TName> Released();
    // At the end of the archive, the names whose file's bytes never came: they hold nothing.
    std::vector<TName> Unreleased();

private:
    struct TFile {
        std::optional<std::uint64_t> Holder; // the entry with its bytes, once met
        std::uint64_t Size = 0;
        std::vector<std::string> Waiting; // names met before its bytes
    };
    std::size_t FileNamed(const std::string& name) const;
    void Name(const std::string& name, std::size_t file);

    bool FBytesWithLastName;
    std::vector<TFile> FFiles;
    static constexpr std::size_t NoFile = static_cast<std::size_t>(-1);
    std::unordered_map<std::string, std::size_t> FByName; // a name's file; the latest entry of a name counts
    std::vector<TName> FReleased;
};
