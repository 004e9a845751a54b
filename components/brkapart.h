#pragma once

#include "stringlist.h"

#include <string>
#include <utility>

// Cuts a text into pieces at a separator and joins pieces back into one text. The owners use it
// for lists written as one ";"-separated text.
class TBrkApart {
public:
    const std::string& BaseString() const noexcept { return FBaseString; }
    void SetBaseString(std::string value) { FBaseString = std::move(value); }

    // Of any length; an empty separator is never found, so the whole text is one piece.
    const std::string& BreakString() const noexcept { return FBreakString; }
    void SetBreakString(std::string value) { FBreakString = std::move(value); }

    // Whether empty pieces go into the list when splitting, and into the text when joining.
    bool AllowEmptyString() const noexcept { return FAllowEmptyString; }
    void SetAllowEmptyString(bool value) noexcept { FAllowEmptyString = value; }

    const TStringList& StringList() const noexcept { return FStringList; }
    void SetStringList(const TStringList& value) { FStringList = value; }

    // Rebuilds StringList from BaseString.
    void BreakApart();
    // Rebuilds BaseString from StringList. The first line is always taken, even when empty.
    void Rejoin();

private:
    std::string FBaseString;
    std::string FBreakString;
    bool FAllowEmptyString = false;
    TStringList FStringList;
};
