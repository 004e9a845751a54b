#pragma once

#include "archiveresult.h"
#include "extractprogress.h"
#include "outputfiles.h"
#include "ziparchive.h"
#include "zipcrypt.h"

#include <functional>
#include <string>
#include <string_view>

// Writing each member gives success or the problem that kept it from being written: its notice
// and, where useful, the reason. An encrypted member is decrypted with its key (TMemberKey) on the
// way; when its data does not check out, the key's other passwords are tried, and when none is
// left it is told as no password fitting. Its decrypted bytes are wiped from memory after use.

// What a member left unwritten because the extraction was stopped gives. It is never shown: a
// stopped extraction gives no notices.
TArchiveProblem StoppedProblem();

// True when this build can unpack the method: stored, PPMd (through libarchive, OpenPpmdStream),
// and every method with a decoder of ours (HasOwnDecoder).
bool CanUnpack(std::int32_t method) noexcept;

// True when the member is stored or deflated and, packed and unpacked, within `limit` bytes, so
// it is unpacked in one piece from its packed bytes (WritePackedMember); every other member goes
// through StreamMember.
bool FitsWholeBuffer(const TZipEntry& entry, std::uint64_t limit) noexcept;

// The folder a member's file goes in, opened (and made) only once the file is to be written.
using TFolderOpener = std::function<TArchiveResult<TFolderHandle>()>;

// Whether a member's unpacked bytes are to be written; empty: they always are.
using TBytesWanted = std::function<bool(std::string_view bytes)>;

// Unpacks a member from its packed bytes (decrypted in place), checks its size and CRC, then
// writes the file, unless `wanted` turns the unpacked bytes down: `noFile` is then set, and no
// folder is opened and nothing written. Safe to run on any thread: it touches no archive.
TArchiveStatus WritePackedMember(const TZipEntry& entry, TMemberKey& key, unsigned char* packed,
                                 const TFolderOpener& folder, const std::string& leaf, const TBytesWanted& wanted,
                                 bool& noFile);

// Unpacks a member from its packed bytes and checks its size and CRC like WritePackedMember, but
// writes nothing: for a member that needs no file.
TArchiveStatus CheckPackedMember(const TZipEntry& entry, TMemberKey& key, unsigned char* packed);

// Unpacks a member of any size or supported method piece by piece through its decoder (a stored
// one as it is), writing as it goes, with its size and CRC checked; memory use does not depend on
// the member's size. Asks `progress` as it goes and stops, removing the file, when told to. When
// `head` is not null, the first `headSize` bytes written are kept there.
TArchiveStatus StreamMember(TZipArchive& archive, const TZipEntry& entry, TMemberKey& key, const TFolderHandle& folder,
                            const std::string& leaf, TExtractProgress& progress, std::string* head = nullptr,
                            std::size_t headSize = 0);

// Unpacks a member like StreamMember, its size and CRC checked, handing each piece of its bytes to
// `take` instead of a file; a problem that `take` returns ends it. A damaged member has had some
// of its bytes taken before its problem shows.
using TPieceTaker = std::function<TArchiveStatus(const unsigned char* data, std::size_t size)>;
TArchiveStatus ReadMemberPieces(TZipArchive& archive, const TZipEntry& entry, const TMemberKey& key,
                                TExtractProgress& progress, const TPieceTaker& take);

// Unpacks and checks a member like StreamMember, but writes nothing: for a member that needs no
// file, whatever its size.
TArchiveStatus CheckStreamedMember(TZipArchive& archive, const TZipEntry& entry, TMemberKey& key,
                                   TExtractProgress& progress);
