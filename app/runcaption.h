#pragma once

#include <QString>
#include <string>

class QFontMetrics;

// How far a search run got, as the caption over the results tells it.
struct TRunCounts {
    int Found = 0;             // archives in the folders the walk has listed
    int Searched = 0;          // of them, searched to the end
    int Listed = 0;            // of them, holding the text: the archive rows
    bool Finished = false;     // the walk went through every archive
    std::string StoppedInside; // the archive a stop dropped while it was searched (full path), or empty
};

// The caption over the results after a run, as long as fits in `room` pixels of `metrics`' font:
// the whole wording when it fits, else a shorter one, the archive's name cut in the middle last.
QString RunCaption(const TRunCounts& counts, const QFontMetrics& metrics, int room);

// The caption's full meaning in sentences, for its tooltip and a screen reader.
QString RunCaptionDetails(const TRunCounts& counts);
