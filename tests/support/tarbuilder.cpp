/*
 * Writes tar archives member by member through libarchive. WriteTar sets up format and filter,
 * opens the file, and then for each member builds an entry with SetKind, writes its header and
 * lets WriteData add the body. Results go through Check, which turns errors into exceptions, while
 * the two closers free the handles on every way out.
 */
#include "tarbuilder.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

namespace {

struct TWriterCloser {
    void operator()(archive* handle) const { archive_write_free(handle); }
};
struct TEntryCloser {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

// Lets warnings pass, and also positive results, because archive_write_data returns a byte count.
void Check(archive* handle, int result) {
    if (result < ARCHIVE_WARN)
        throw std::runtime_error(std::string("WriteTar: ") + archive_error_string(handle));
}

void SetKind(archive_entry* entry, const TTarMember& member) {
    switch (member.Kind) {
    case TTarMember::TKind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The size goes into the header ahead of the data, so it must follow the same choice as
        // WriteData: Repeat when not 0, otherwise the length of Data.
        archive_entry_set_size(entry, static_cast<la_int64_t>(member.Repeat != 0 ? member.Repeat : member.Data.size()));
        return;
    case TTarMember::TKind::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        return;
    case TTarMember::TKind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, member.Data.c_str());
        return;
    case TTarMember::TKind::Hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, member.Data.c_str());
        return;
    case TTarMember::TKind::Fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        return;
    case TTarMember::TKind::Device:
        archive_entry_set_filetype(entry, AE_IFCHR);
        archive_entry_set_rdevmajor(entry, 1);
        archive_entry_set_rdevminor(entry, 3);
        return;
    }
}

void WriteData(archive* handle, const TTarMember& member) {
    if (member.Kind != TTarMember::TKind::File)
        return;
    if (member.Repeat == 0) {
        if (!member.Data.empty())
            Check(handle, static_cast<int>(archive_write_data(handle, member.Data.data(), member.Data.size())));
        return;
    }
    const std::string zeros(1u << 20, '\0');
    // Writes the zeros in pieces of at most 1 MiB, so a huge member needs little memory: 2.5 MiB
    // goes out as 1, 1 and 0.5.
    for (std::uint64_t left = member.Repeat; left > 0;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        Check(handle, static_cast<int>(archive_write_data(handle, zeros.data(), piece) < 0 ? ARCHIVE_FATAL : 0));
        left -= piece;
    }
}

} // namespace

void WriteTar(const std::string& path, const std::vector<TTarMember>& members, TTarFilter filter) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::unique_ptr<archive, TWriterCloser> writer(archive_write_new());
    archive* handle = writer.get();
    // Format and filter have to be chosen before the archive is opened.
    Check(handle, archive_write_set_format_pax_restricted(handle));
    if (filter == TTarFilter::Gzip)
        Check(handle, archive_write_add_filter_gzip(handle));
    else if (filter == TTarFilter::Xz)
        Check(handle, archive_write_add_filter_xz(handle));
    Check(handle, archive_write_open_filename(handle, path.c_str()));
    for (const TTarMember& member : members) {
        std::unique_ptr<archive_entry, TEntryCloser> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), member.Name.c_str());
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_mtime(entry.get(), 1704067200, 0);
        SetKind(entry.get(), member);
        Check(handle, archive_write_header(handle, entry.get()));
        WriteData(handle, member);
    }
    // Closing writes the end of the archive and can still fail. Leaving it to the closer would
    // lose that result.
    Check(handle, archive_write_close(handle));
}
