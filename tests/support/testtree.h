#pragma once

#include "tempfolder.h"
#include "zipbuilder.h"

#include <optional>
#include <string>

// A fresh tree of folders, files and archives for one test, below Root(). For its lifetime TMPDIR
// names TempDir(), a private folder beside the tree, so a search run's scratch folder is private
// to the test and never inside the searched tree; the old TMPDIR comes back afterwards.
class TTestTree {
public:
    TTestTree();
    ~TTestTree();
    TTestTree(const TTestTree&) = delete;
    TTestTree& operator=(const TTestTree&) = delete;

    const std::string& Root() const { return FRoot; }
    const std::string& TempDir() const { return FTemp; }
    std::string Path(const std::string& relative) const;
    // Each returns the full path of what it made; folders missing on the way are made.
    std::string MakeZip(const std::string& relative, const TMembers& members) const;
    std::string MakeFile(const std::string& relative, const std::string& content) const;
    std::string MakeFolder(const std::string& relative) const;

private:
    TTempFolder FFolder;
    std::string FRoot, FTemp;
    std::optional<std::string> FOldTmpDir;
};
