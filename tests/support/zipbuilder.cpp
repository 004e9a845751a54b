/*
 * Writes test archives through libzip: MakeZip turns its map into a member list, in name order,
 * which WriteWithLibzip adds one by one.
 */
#include "zipbuilder.h"

#include <filesystem>
#include <stdexcept>

void WriteWithLibzip(const std::string& path, const std::vector<TLibzipMember>& members) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr)
        throw std::runtime_error("libzip cannot create " + path);
    for (const TLibzipMember& member : members) {
        // The final 0 leaves the buffer with the caller; libzip reads it as late as zip_close, so
        // `members` must outlive that call.
        zip_source_t* source = zip_source_buffer(archive, member.Data.data(), member.Data.size(), 0);
        zip_int64_t index = source ? zip_file_add(archive, member.Name.c_str(), source, ZIP_FL_ENC_RAW) : -1;
        if (index < 0) {
            // The archive owns a source only after a successful add; null is accepted here.
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("libzip cannot add " + member.Name + " to " + path);
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), member.Method, 0);
    }
    if (zip_close(archive) != 0) {
        // A failed zip_close leaves the archive open.
        zip_discard(archive);
        throw std::runtime_error("libzip cannot write " + path);
    }
}

std::string MakeZip(const std::string& path, const TMembers& members) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare name such as "a.zip" has an empty parent.
    if (!parent.empty())
        std::filesystem::create_directories(parent);
    std::vector<TLibzipMember> list;
    for (const auto& [name, content] : members)
        list.push_back({name, content});
    WriteWithLibzip(path, list);
    return path;
}
