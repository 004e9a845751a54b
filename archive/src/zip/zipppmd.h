#pragma once

#include "unpackedstream.h"

#include <memory>

class TZipArchive;
struct TZipEntry;

// The unpacked bytes of a member packed with PPMd (method 98, variant H, as 7-Zip writes it), which
// libarchive's ZIP reader unpacks: it is handed the member alone, behind a local header of our own
// that states the directory's sizes and CRC, so that everything else about the archive is still
// read by our reader. The model's memory, which the packed bytes declare (up to 256 MiB), is
// refused past DecoderMemoryLimit with NcTooLarge, and is asked of the archive's admission
// (TZipArchive::TakeDecoderMemory) before it is taken. `archive` must outlive the stream.
TArchiveResult<std::unique_ptr<TUnpackedStream>> OpenPpmdStream(TZipArchive& archive, const TZipEntry& entry);
