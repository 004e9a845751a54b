#pragma once

#include "searchevents.h"

#include <cstddef>
#include <string>
#include <vector>

// The problems of one search run (archive notices, folders skipped), gathered while it goes on so
// that nothing stops it, and told as one text when it ends. Keeps only what that text shows.
class TRunReport {
public:
    // The lines kept; the rest are counted.
    explicit TRunReport(std::size_t maxLines = 10000) : FMaxLines(maxLines) {}

    void Add(const TSearchNotice& notice);
    bool Empty() const { return FCount == 0; }
    std::size_t Count() const { return FCount; }
    // The first maxLines problems, in the order met; Count() - Kept().size() more were met.
    const std::vector<TSearchNotice>& Kept() const { return FKept; }
    // One Line per problem kept, then "... and N more" for the rest.
    std::string Text() const;
    void Clear();

    // The line a notice is told as: "Error " + code + " " + message + " in file " + path ("in
    // folder" for a folder).
    static std::string Line(const TSearchNotice& notice);

private:
    std::size_t FMaxLines;
    std::vector<TSearchNotice> FKept;
    std::size_t FCount = 0;
};
