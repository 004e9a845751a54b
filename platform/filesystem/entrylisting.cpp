#include "entrylisting.h"

#include "asciicase.h"
#include "filesearch.h"

#include <algorithm>

bool NameLessIgnoringCase(const std::string& a, const std::string& b) noexcept {
    // One pass: the first byte that differs after folding decides, then the length; only names
    // that differ just in case fall back to their bytes.
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(FoldAscii(a[i]));
        const auto y = static_cast<unsigned char>(FoldAscii(b[i]));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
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
