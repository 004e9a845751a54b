/*
 * Sends a finder over the files one extraction wrote, then turns its first hit back into a member
 * name; both steps need the same `base`, which is cut off the hit's path.
 */
#include "extractionfind.h"

#include "filefind.h"
#include "zipmaster.h"

#include <algorithm>

void FindInExtraction(TFileFind& finder, const TZipMaster& zip, const std::string& base) {
    if (!zip.WroteAllListed()) {
        finder.SetRecursive(true);
        finder.SetStartDirs(TStringList{base});
        finder.Execute();
        return;
    }
    TStringList folders;
    for (const std::string& file : zip.WrittenFiles()) {
        const std::size_t slash = file.rfind('/');
        // With base "/s", "a/b.txt" gives "/s/a" and "b.txt" gives "/s".
        std::string folder = slash == std::string::npos ? base : base + "/";
        if (slash != std::string::npos)
            folder.append(file, 0, slash);
        folders.push_back(std::move(folder));
    }
    std::sort(folders.begin(), folders.end());
    // unique drops only neighbouring repeats, hence the sort; a folder holding two files would
    // otherwise be searched twice.
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    finder.SetRecursive(false);
    finder.SetStartDirs(folders);
    finder.Execute();
}

std::string HitMember(const TFileFind& finder, const TZipMaster& zip, const std::string& base) {
    const std::string& file = finder.FirstHit().File;
    const std::string prefix = base + "/";
    const std::string written = file.starts_with(prefix) ? file.substr(prefix.size()) : file;
    std::string member = zip.StoredNameAt(written);
    return member.empty() ? written : member;
}
