#include "folderentries.h"

#include "filesearch.h"
#include "inouterror.h"
#include "mounttable.h"
#include "uniquefd.h"

#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// getdents64 fills whole records; 32 KiB holds a typical folder in one call, as readdir's buffer.
constexpr std::size_t ListingBufferSize = 32 * 1024;

enum class TKind { Skipped, File, Folder };

// What a link, or an entry of unknown type, is for the walk: what it leads to when it is a link
// (never a folder, which the walk does not enter), or what it is.
TKind KindAt(int dirFd, const char* name, bool isLink) {
    struct stat st {};
    if (!isLink) {
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return TKind::Skipped;
        if (S_ISDIR(st.st_mode))
            return TKind::Folder;
        isLink = S_ISLNK(st.st_mode);
    }
    if (isLink && fstatat(dirFd, name, &st, 0) != 0)
        return TKind::Skipped; // dangling: a system entry
    return S_ISREG(st.st_mode) ? TKind::File : TKind::Skipped;
}

} // namespace

TFolderEntries ReadFolderEntries(int dirFd, const std::string& dir,
                                 const std::function<bool(std::string_view)>& fileWanted, bool withFolders) {
    TFolderEntries entries;
    std::string subfolderPath = JoinPath(dir, ""); // reused for every subfolder's system check
    const std::size_t prefixSize = subfolderPath.size();
    alignas(dirent64) std::array<char, ListingBufferSize> buffer;
    for (;;) {
        const ssize_t filled = RetryOnEintr([&] { return getdents64(dirFd, buffer.data(), buffer.size()); });
        if (filled < 0)
            throw EInOutError::FromErrno(errno, dir, TPathKind::Folder);
        if (filled == 0)
            break;
        for (ssize_t offset = 0; offset < filled;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + offset);
            offset += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name.front() == '.') // hidden, or "." or ".."
                continue;
            TKind kind = TKind::Skipped;
            switch (entry->d_type) {
            case DT_REG:
                kind = fileWanted(name) ? TKind::File : TKind::Skipped;
                break;
            case DT_DIR:
                kind = TKind::Folder;
                break;
            case DT_LNK:
                kind = fileWanted(name) ? KindAt(dirFd, entry->d_name, true) : TKind::Skipped;
                break;
            case DT_UNKNOWN:
                kind = KindAt(dirFd, entry->d_name, false);
                if (kind == TKind::File && !fileWanted(name))
                    kind = TKind::Skipped;
                break;
            default: // sockets, FIFOs, devices: system entries
                break;
            }
            if (kind == TKind::File) {
                entries.Files.emplace_back(name);
            } else if (kind == TKind::Folder && withFolders) {
                subfolderPath.resize(prefixSize);
                subfolderPath.append(name);
                if (!IsSystemFolder(subfolderPath))
                    entries.Folders.emplace_back(name);
            }
        }
    }
    return entries;
}
