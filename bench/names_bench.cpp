// How fast names are fitted to masks and member filters, as the folder walk does for every file
// it lists and the extraction for every member: ASCII names (the common case, which must cost no
// more than a byte loop), names with letters beyond ASCII, and names written by a Mac (decomposed).
#include "membername.h"
#include "namemask.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kNames = 4096;

constexpr std::array kStems = {"report",     "invoice-2023-04", "README", "libfoo.so", "index",    "Makefile",
                               "photo_0042", "backup",          "setup",  "notes",     "data.tar", "changelog"};
constexpr std::array kAccentedStems = {"R\u00E9sum\u00E9", "\u00C4rger", "Stra\u00DFe",    "fa\u00E7ade",
                                       "na\u00EFve",       "K\u00F6ln",  "\u00DCbersicht", "se\u00F1or"};
constexpr std::array kDecomposedStems = {"Re\u0301sume\u0301", "A\u0308rger",     "fac\u0327ade", "nai\u0308ve",
                                         "Ko\u0308ln",         "U\u0308bersicht", "sen\u0303or",  "cafe\u0301"};
constexpr std::array kExtensions = {".txt", ".zip", ".gz", ".html", ".png", ".h", ".cpp", ""};

template <std::size_t N> std::vector<std::string> Names(const std::array<const char*, N>& stems) {
    std::mt19937 random(20240401);
    std::uniform_int_distribution<std::size_t> pickStem(0, stems.size() - 1);
    std::uniform_int_distribution<std::size_t> pickExtension(0, kExtensions.size() - 1);
    std::vector<std::string> names;
    names.reserve(kNames);
    for (std::size_t i = 0; i < kNames; ++i)
        names.push_back(std::string(stems[pickStem(random)]) + kExtensions[pickExtension(random)]);
    return names;
}

void FitMask(benchmark::State& state, const std::vector<std::string>& names, const char* pattern) {
    std::size_t bytes = 0;
    for (const std::string& name : names)
        bytes += name.size();
    for (auto _ : state)
        for (const std::string& name : names)
            benchmark::DoNotOptimize(NameFitsMask(name, pattern));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_AsciiNamesZipMask(benchmark::State& state) {
    FitMask(state, Names(kStems), "*.zip");
}
void BM_AsciiNamesStarDotStar(benchmark::State& state) {
    FitMask(state, Names(kStems), "*.*");
}
void BM_AsciiNamesWildcards(benchmark::State& state) {
    FitMask(state, Names(kStems), "*o?*-20*.t*");
}
void BM_AccentedNamesZipMask(benchmark::State& state) {
    FitMask(state, Names(kAccentedStems), "*.zip");
}
void BM_DecomposedNamesAccentedMask(benchmark::State& state) {
    FitMask(state, Names(kDecomposedStems), "r\u00E9sum\u00E9*");
}

void BM_AsciiMembersFilters(benchmark::State& state) {
    std::vector<std::string> members = Names(kStems);
    for (std::size_t i = 0; i < members.size(); i += 2)
        members[i] = "src/module/" + members[i];
    const TStringList filters = {"*.txt", "*.htm*", "docs/*"};
    for (auto _ : state)
        for (const std::string& member : members)
            benchmark::DoNotOptimize(MemberFitsFilters(member, filters));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * members.size()));
}

BENCHMARK(BM_AsciiNamesZipMask);
BENCHMARK(BM_AsciiNamesStarDotStar);
BENCHMARK(BM_AsciiNamesWildcards);
BENCHMARK(BM_AccentedNamesZipMask);
BENCHMARK(BM_DecomposedNamesAccentedMask);
BENCHMARK(BM_AsciiMembersFilters);

} // namespace

BENCHMARK_MAIN();
