#pragma once

#include "extractorsharing.h"

#include <cstdint>

// The memory that reading one document holds (its XML parser's, a workbook's shared strings), taken
// from whoever runs several extractions at once as it grows beyond a small part, so that documents
// read side by side stay within the memory they share. What was granted is held until the archive
// in hand is done with; memory given back to the reading is used again before more is asked for.
class TDocumentMemory {
public:
    // `admission` may be null: this reading is alone.
    explicit TDocumentMemory(TArchiveAdmission* admission) : FAdmission(admission) {}

    // `bytes` more are to be held; false, holding nothing more, when they may not be.
    bool Take(std::uint64_t bytes) {
        if (FHeld + bytes > FGranted) {
            const std::uint64_t wanted = FHeld + bytes - FGranted;
            const std::uint64_t more = (wanted + Step - 1) / Step * Step;
            if (FAdmission && !FAdmission->TakeMemory(more))
                return false;
            FGranted += more;
        }
        FHeld += bytes;
        return true;
    }
    void GiveBack(std::uint64_t bytes) { FHeld -= bytes < FHeld ? bytes : FHeld; }

private:
    // What a reading holds without asking, and how much more it asks for at a time.
    static constexpr std::uint64_t Free = 1u << 20;
    static constexpr std::uint64_t Step = 4u << 20;

    TArchiveAdmission* FAdmission;
    std::uint64_t FHeld = 0;
    std::uint64_t FGranted = Free;
};
