#pragma once

#include "archiveresult.h"
#include "extractsettings.h"
#include "tarheadermemory.h"

#include <cstdint>
#include <optional>

// What reading an archive through libarchive may hold of memory at once, told from its headers
// before it is read, so that it can be read beside other archives within that: the decoders'
// dictionaries and windows as the headers declare them (a dictionary larger than what it unpacks
// costs only what it unpacks, as it is touched as it fills), what libarchive holds for the format
// beside them, and this reader's own buffers, or the small gzip file that is unpacked whole.
//
// The figure reads the first header of a compressed stream; a later stream in the same file that
// declares more (a concatenation), or what libarchive builds for hostile metadata (a tar's sparse
// map of millions of pieces), is left to TLibarchiveReader's watch on the process's size. For a
// gzip file small enough to be unpacked whole, what libarchive holds for the tar's long names and
// extended headers is left out: it is asked for once the tar is unpacked and its headers can be
// read (LibarchiveExtendedHeaderMemory), or as the most it may be when it is streamed after all;
// a 7z, which is read as no tar, leaves it out too.
//
// Nothing (an empty optional) when the headers cannot tell: a rar, whose dictionaries and PPMd
// models come with each member, or a 7z whose header cannot be read here. NcUnpackBound when a
// header declares more than `bounds.MemoryGrowth`, or a zstd window past libzstd's limit.
TArchiveResult<std::optional<std::uint64_t>> LibarchiveReaderMemory(int fd, std::uint64_t fileSize,
                                                                    const TUnpackBounds& bounds);

// What libarchive and this reader hold beside a decoder, measured: under 1 MiB for an ordinary tar
// (the reader's input buffer, libarchive's read-ahead copy and its entry), and for any kind that
// may hold a tar with what a tar's long names and extended headers may take.
inline constexpr std::uint64_t LibarchiveBesideOrdinary = 1u << 20;
inline constexpr std::uint64_t LibarchiveBesideDecoder = LibarchiveBesideOrdinary + LibarchiveHeadersAtMost;

// The window libarchive's zstd reader lets a frame have: libzstd's default bound, which it keeps.
inline constexpr std::uint64_t ZstdWindowAllowed = std::uint64_t{1} << 27;
