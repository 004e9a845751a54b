/*
 * Lists the entries of a folder that fit a name pattern and an attribute mask, and works out the
 * attributes of a single named entry. Both ways open the folder first and classify names relative
 * to that handle through one shared routine, so they agree on what is hidden, system or a folder.
 * Only the single-entry way adds the write permission check. A folder that cannot be opened or
 * read ends either call with an exception carrying its path.
 */
#include "filesearch.h"

#include "inouterror.h"
#include "mounttable.h"
#include "namemask.h"
#include "uniquefd.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsDotOrDotDot(std::string_view name) noexcept {
    return name == "." || name == "..";
}

// The attributes that decide a scan, of one entry of the open folder `dirFd`; `type` is readdir's
// d_type, which spares a stat for the common plain file.
std::uint16_t ScanAttributesAt(int dirFd, const std::string& dir, const char* name, unsigned char type, bool& isLink) {
    isLink = type == DT_LNK;
    std::uint16_t attr = 0;
    const std::string_view bare(name);
    if (!bare.empty() && bare.front() == '.' && !IsDotOrDotDot(bare))
        attr |= faHidden;

    mode_t mode = 0;
    // For these two types readdir's answer is enough; links, unknown types and special files go on
    // to fstatat.
    if (type == DT_REG) {
        mode = S_IFREG;
    } else if (type == DT_DIR) {
        mode = S_IFDIR;
    } else {
        struct stat st {};
        if (type == DT_UNKNOWN) {
            // An unknown type may hide a link, so the entry itself is looked at first. The call
            // after this block follows links; when it fails, as for a dangling link, mode stays 0
            // and the entry becomes faSysFile.
            if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                isLink = S_ISLNK(st.st_mode);
        }
        if (fstatat(dirFd, name, &st, 0) == 0)
            mode = st.st_mode;
    }

    if (S_ISDIR(mode)) {
        attr |= faDirectory;
        if (!IsDotOrDotDot(bare) && IsSystemFolder(JoinPath(dir, bare)))
            attr |= faSysFile;
    } else if (!S_ISREG(mode)) {
        attr |= faSysFile;
    }
    return attr;
}

} // namespace

std::string JoinPath(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    path.append(name);
    return path;
}

std::uint16_t FileAttributes(const std::string& dir, const std::string& name) {
    const TUniqueFd dirFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd)
        throw EInOutError::FromErrno(errno, dir, TPathKind::Folder);
    bool isLink = false;
    std::uint16_t attr = ScanAttributesAt(dirFd.Get(), dir, name.c_str(), DT_UNKNOWN, isLink);
    if (faccessat(dirFd.Get(), name.c_str(), W_OK, AT_EACCESS) != 0)
        attr |= faReadOnly;
    return attr;
}

std::vector<TSearchRec> FindFiles(const std::string& dir, std::string_view pattern, std::uint16_t attrMask) {
    TDirHandle handle(opendir(dir.c_str()));
    if (!handle)
        throw EInOutError::FromErrno(errno, dir, TPathKind::Folder);
    // With attrMask 16 (faDirectory) this is 30 & ~16 = 14, so folders pass while hidden and
    // system entries drop out.
    const std::uint16_t excluded = faExcludable & static_cast<std::uint16_t>(~attrMask);
    std::vector<TSearchRec> found;
    for (;;) {
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = readdir(handle.get());
        if (!entry) {
            if (errno != 0)
                throw EInOutError::FromErrno(errno, dir, TPathKind::Folder);
            break;
        }
        // The name is tested first, which spares entries that do not fit any stat call.
        if (!NameFitsMask(entry->d_name, pattern))
            continue;
        TSearchRec rec;
        rec.Attr = ScanAttributesAt(dirfd(handle.get()), dir, entry->d_name, entry->d_type, rec.IsLink);
        if (rec.Attr & excluded)
            continue;
        rec.Name = entry->d_name;
        found.push_back(std::move(rec));
    }
    return found;
}
