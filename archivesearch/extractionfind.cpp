#include "extractionfind.h"

#include "filefind.h"
#include "memberpolicy.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A file's folder and name, as the finder would come to them.
std::pair<std::string_view, std::string_view> FolderAndName(std::string_view file) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string_view::npos)
        return {{}, file};
    return {file.substr(0, slash), file.substr(slash + 1)};
}

} // namespace

bool ComesFirstInExtraction(std::string_view a, std::string_view b) {
    return FolderAndName(a) < FolderAndName(b);
}

void FindInExtraction(TFileFind& finder, const TLevelFiles& files, const std::string& base, const std::string* before) {
    if (!files.Complete) {
        finder.SetRecursive(true);
        finder.SetStartDirs(TStringList{base});
        finder.Execute();
        return;
    }
    // The files themselves, folder by folder in the byte order of the folders' paths as a walk of
    // them would take them, and by name within each: no folder needs listing.
    std::vector<std::string_view> order;
    order.reserve(files.Text.size());
    for (const auto& [file, member] : files.Text)
        if (!before || ComesFirstInExtraction(file, *before))
            order.emplace_back(file);
    std::sort(order.begin(), order.end(), ComesFirstInExtraction);
    TStringList paths;
    paths.reserve(order.size());
    for (const std::string_view file : order)
        paths.push_back(base + "/" + std::string(file));
    finder.ExecuteFiles(paths);
}

std::string HitMember(const TFileFind& finder, const TLevelFiles& files, const std::string& base) {
    const std::string& file = finder.FirstHit().File;
    const std::string prefix = base + "/";
    const std::string written = file.starts_with(prefix) ? file.substr(prefix.size()) : file;
    const auto found = files.Text.find(written);
    return found != files.Text.end() ? found->second : written;
}
