#pragma once

#include "ziparchive.h"
#include "zipoutput.h"
#include "zipprogress.h"

#include <optional>
#include <string>
#include <vector>

// Why one member was not written: the notice it belongs to and, where useful, the reason.
struct TMemberProblem {
    TZipNoticeCode Code;
    std::string Detail;
    bool Stopped = false; // the extraction was stopped: no notice is given
};
using TMemberResult = std::optional<TMemberProblem>; // empty when the file was written

// The problem a failed system call on an output file stands for.
TMemberProblem WriteProblem(int error);
// A member left unwritten because the extraction was stopped.
TMemberProblem StoppedProblem();

// True when this build can unpack the method: stored and deflate always, LZMA, zstd and xz with
// decoders of our own, others as libzip can.
bool CanUnpack(std::int32_t method) noexcept;

// True when the member is stored or deflated and, packed and unpacked, within `limit` bytes, so
// it is unpacked in one piece from its packed bytes (WritePackedMember); every other member goes
// through StreamMember.
bool FitsWholeBuffer(const TZipEntry& entry, std::uint64_t limit) noexcept;

// Unpacks a member from its packed bytes, checks its size and CRC, then writes the file. Safe to
// run on any thread: it touches no archive.
TMemberResult WritePackedMember(const TZipEntry& entry, const unsigned char* packed, const TFolderHandle& folder,
                                const std::string& leaf);

// Unpacks a member that FitsWholeBuffer from its packed bytes into memory of its own (a stored
// member's bytes are its packed ones), with its size checked; the CRC is checked when it is
// written. Safe to run on any thread.
TMemberResult UnpackWhole(const TZipEntry& entry, const TPackedBytes& packed, TPackedBytes& unpacked);

// Checks the CRC of a member's unpacked bytes, then writes the file. Safe to run on any thread.
TMemberResult WriteUnpackedMember(const TZipEntry& entry, const unsigned char* data, const TFolderHandle& folder,
                                  const std::string& leaf);

// Unpacks a member of any size or supported method piece by piece, through libzip or our own
// decoders, writing as it goes, with its size and CRC checked; memory use does not depend on the
// member's size. Asks `progress` as it goes and stops, removing the file, when told to.
TMemberResult StreamMember(TZipArchive& archive, const TZipEntry& entry, const TFolderHandle& folder,
                           const std::string& leaf, TExtractProgress& progress);
