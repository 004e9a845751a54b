/*
 * Sets up one test's tree and scratch folder as siblings inside one TTempFolder, swaps TMPDIR for
 * the object's lifetime, and fills the tree through helpers that resolve relative paths with
 * Path().
 */
#include "testtree.h"

#include "filebytes.h"

#include <cstdlib>
#include <filesystem>

TTestTree::TTestTree() : FRoot(FFolder / "tree"), FTemp(FFolder / "tmp") {
    std::filesystem::create_directory(FRoot);
    std::filesystem::create_directory(FTemp);
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("TMPDIR"))
        FOldTmpDir = old;
    setenv("TMPDIR", FTemp.c_str(), 1);
}

TTestTree::~TTestTree() {
    // An empty optional means TMPDIR was unset, which differs from set but empty.
    if (FOldTmpDir)
        setenv("TMPDIR", FOldTmpDir->c_str(), 1);
    else
        unsetenv("TMPDIR");
}

std::string TTestTree::Path(const std::string& relative) const {
    std::string path = FRoot;
    path.append("/").append(relative);
    return path;
}

std::string TTestTree::MakeZip(const std::string& relative, const TMembers& members) const {
    return ::MakeZip(Path(relative), members);
}

std::string TTestTree::MakeFile(const std::string& relative, const std::string& content) const {
    const std::string path = Path(relative);
    WriteBytes(path, content);
    return path;
}

std::string TTestTree::MakeFolder(const std::string& relative) const {
    const std::string path = Path(relative);
    std::filesystem::create_directories(path);
    return path;
}
