#include "extractionfind.h"

#include "filefind.h"
#include "memberpolicy.h"

#include <algorithm>
#include <string_view>
#include <vector>

void FindInExtraction(TFileFind& finder, const TLevelFiles& files, const std::string& base) {
    if (!files.Complete) {
        finder.SetRecursive(true);
        finder.SetStartDirs(TStringList{base});
        finder.Execute();
        return;
    }
    // The files themselves, folder by folder in the byte order of the folders' paths as a walk of
    // them would take them, and by name within each: no folder needs listing.
    struct TPlace {
        std::string_view Folder, Name;
        const std::string* File;
    };
    std::vector<TPlace> places;
    places.reserve(files.Text.size());
    for (const auto& [file, member] : files.Text) {
        const std::size_t slash = file.rfind('/');
        const std::string_view path(file);
        places.push_back(slash == std::string::npos ? TPlace{{}, path, &file}
                                                    : TPlace{path.substr(0, slash), path.substr(slash + 1), &file});
    }
    std::sort(places.begin(), places.end(), [](const TPlace& a, const TPlace& b) {
        return a.Folder != b.Folder ? a.Folder < b.Folder : a.Name < b.Name;
    });
    TStringList paths;
    paths.reserve(places.size());
    for (const TPlace& place : places)
        paths.push_back(base + "/" + *place.File);
    finder.ExecuteFiles(paths);
}

std::string HitMember(const TFileFind& finder, const TLevelFiles& files, const std::string& base) {
    const std::string& file = finder.FirstHit().File;
    const std::string prefix = base + "/";
    const std::string written = file.starts_with(prefix) ? file.substr(prefix.size()) : file;
    const auto found = files.Text.find(written);
    return found != files.Text.end() ? found->second : written;
}
