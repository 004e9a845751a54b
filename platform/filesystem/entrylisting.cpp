#include "entrylisting.h"

#include "filesearch.h"
#include "wildcard.h"

#include <algorithm>

bool NameLessIgnoringCase(const std::string& a, const std::string& b) noexcept {
    const auto foldedLess = [](char x, char y) {
        return static_cast<unsigned char>(FoldAscii(x)) < static_cast<unsigned char>(FoldAscii(y));
    };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), foldedLess))
        return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), foldedLess))
        return false;
    return a < b;
}

TStringList ListEntries(const std::string& dir, std::string_view pattern, TEntryKind kind) {
    const bool folders = kind == TEntryKind::Folders;
    TStringList names;
    for (TSearchRec& rec : FindFiles(dir, pattern, folders ? faDirectory : 0)) {
        const bool isFolder = (rec.Attr & faDirectory) != 0;
        if (isFolder != folders || rec.Name == "." || rec.Name == "..")
            continue;
        names.push_back(std::move(rec.Name));
    }
    std::sort(names.begin(), names.end(), NameLessIgnoringCase);
    return names;
}
