#pragma once

#include "zipresult.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Reads `size` bytes of the archive file at `offset`; false when they are not all there.
using TReadAt = std::function<bool(std::uint64_t offset, void* data, std::size_t size)>;

// Where one directory entry says its member lies. libzip keeps this to itself, so the central
// directory is walked here a second time.
struct TEntrySpan {
    std::string Name; // as the central directory stores it
    std::uint64_t HeaderOffset = 0;
    std::uint64_t PackedSize = 0;
};

// The central directory's entries in order, checked to be the ones libzip read (`names`, in its
// order); a ZnDamagedArchive problem when no directory in the file agrees with them.
TZipResult<std::vector<TEntrySpan>> ReadEntrySpans(const TReadAt& readAt, std::uint64_t fileSize,
                                                   const std::vector<std::string>& names);

// For each entry, a ZnSharedData problem when it must not be extracted: its local header names
// another member, or its bytes (local header and packed data) overlap those of an earlier entry
// that was kept. Entries sharing data are how a small archive claims huge output.
std::vector<TZipStatus> FindSharedData(const std::vector<TEntrySpan>& spans, const TReadAt& readAt);
