#include "match.h"

TMatch::TMatch() {
    FSplitter.SetBreakString(";");
}

void TMatch::SetCaseSensitive(bool value) {
    FCaseSensitive = value;
    FCompiled.reset();
}

std::string TMatch::Pattern() const {
    return FPatternText.size() < 2 ? std::string() : FPatternText.substr(1, FPatternText.size() - 2);
}

void TMatch::SetPattern(std::string_view value) {
    FPatternText.assign(1, '*').append(value).push_back('*');
    FCompiled.reset();
}

std::string TMatch::Source() const {
    if (!FSourceIsFile)
        return FSourceText;
    FSplitter.SetStringList(FSourceFiles);
    FSplitter.Rejoin();
    return FSplitter.BaseString();
}

void TMatch::SetSource(const std::string& value) {
    if (!FSourceIsFile) {
        FSourceText = value;
        return;
    }
    FSplitter.SetBaseString(value);
    FSplitter.BreakApart();
    FSourceFiles = FSplitter.StringList();
}

void TMatch::SetLiteralSearch(bool value) {
    FLiteralSearch = value;
    FCompiled.reset();
}

const TWildPattern& TMatch::CompiledPattern() {
    if (!FCompiled)
        FCompiled = std::make_unique<TWildPattern>(FPatternText, FCaseSensitive,
                                                   FLiteralSearch ? TWildPattern::TStrategy::LiteralFirst
                                                                  : TWildPattern::TStrategy::EveryLine);
    return *FCompiled;
}

bool TMatch::Execute() {
    const TWildPattern& pattern = CompiledPattern();
    if (!FSourceIsFile)
        return pattern.Matches(FSourceText);
    bool found = false;
    for (const std::string& name : FSourceFiles) {
        if (found)
            FReader.ReadUntil(name, [](std::string_view) { return false; });
        else
            found =
                FReader.ReadUntil(name, [&pattern](std::string_view lines) { return pattern.AnyLineMatches(lines); });
    }
    return found;
}
