#pragma once

#include "searchrecorder.h"
#include "stringlist.h"
#include "testtree.h"

#include <string>
#include <vector>

// A tree of a dozen folders and close to two hundred archives of every kind a run meets: small
// ZIPs, tars, ZIPs holding a ZIP, files that only look like archives by name, and ZIPs over 1 MiB
// of bytes that do not compress. Made so that many archives are in flight at once, and with what a
// search that takes them one after another in the walk's order tells about it.
class TManyArchives {
public:
    // What the tree is searched with.
    static inline const std::string Text = "needle";
    static inline const TStringList Filters = {"*.txt"};
    static inline const std::string Mask = "*.zip;*.tar";

    explicit TManyArchives(const TTestTree& tree);

    // The folder to walk, with its subfolders.
    std::string Start() const { return FTree.Path("data"); }
    // What TEventLog logs for a whole run, asks between archives included.
    std::vector<std::string> ExpectedLog() const;
    Rows ExpectedRows() const;
    std::size_t Broken() const;

private:
    struct TArchive {
        enum class TKind { Zip, Big, Tar, ZipInZip, NotAnArchive } Kind;
        std::string Name;
        bool Hit;
        std::string HitMember() const;
    };
    struct TFolder {
        std::string Relative; // below the tree's root
        std::vector<TArchive> Archives;
    };
    void Make(const TFolder& folder, const TArchive& archive, int number) const;

    const TTestTree& FTree;
    std::vector<TFolder> FFolders; // in the walk's order
};
