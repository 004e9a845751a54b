#pragma once

#include <string_view>

// True when the open file begins (or, for an ISO 9660 image, has its first volume descriptor) the
// way a tar, compressed stream, 7z, rar, cpio or ISO image does. Such a file goes to libarchive even
// when a ZIP end record can be found in it, as in a tar whose last member is a ZIP.
bool HasOtherArchiveSignature(int fd);
// The same for a file's bytes held whole in memory.
bool HasOtherArchiveSignature(std::string_view bytes);
