#include "tempfolder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Gives the owner full rights on every folder below `dir` (never following links), so that
// remove_all can list and empty what a test made unreadable or unwritable.
void RestoreOwnerRights(const fs::path& dir) {
    std::error_code ignored;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (fs::directory_iterator it(dir, ignored), end; it != end; it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            RestoreOwnerRights(it->path());
    }
}

} // namespace

TTempFolder::TTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "glimber-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder below " + fs::temp_directory_path().string());
    FPath = pattern;
}

TTempFolder::~TTempFolder() {
    RestoreOwnerRights(FPath);
    std::error_code ignored;
    fs::remove_all(FPath, ignored);
}

std::string TTempFolder::operator/(std::string_view name) const {
    std::string path = FPath;
    path.append("/").append(name);
    return path;
}
