// How fast TMatch searches a large text file that holds no match, next to a plain memchr scan of
// the same bytes in memory; also the same bytes as one single line, which the matcher takes in
// parts through its read window; a German text in UTF-8 searched for a name with an umlaut, a Greek
// one for a Greek name, and random bytes (as photos and compressed members hold) for the German
// name. Prints, after the usual table, each matcher run's speed as a ratio to the memchr scan of the
// same run.
#include "match.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <unistd.h>

namespace {

constexpr std::size_t kTextSize = 64u << 20;

// Business-letter words; none of them, nor any two joined by a blank, holds "invoice" or fits
// "inv?ice" in any case, so no line matches. Near misses ("voice", "invite", "total") are there
// on purpose: they are what the literal search must look at and reject.
constexpr std::array kWords = {
    "the",   "of",     "and",    "to",       "in",       "a",          "is",        "that",     "for",     "it",
    "as",    "with",   "was",    "on",       "be",       "at",         "by",        "this",     "not",     "are",
    "from",  "or",     "have",   "an",       "which",    "you",        "were",      "your",     "can",     "will",
    "other", "about",  "many",   "then",     "would",    "make",       "time",      "has",      "look",    "more",
    "write", "number", "people", "than",     "first",    "day",        "order",     "customer", "account", "payment",
    "due",   "date",   "net",    "tax",      "receipt",  "price",      "quantity",  "item",     "balance", "office",
    "voice", "ice",    "nice",   "service",  "device",   "invite",     "involve",   "total",    "sum",     "Dear",
    "Sir",   "Madam",  "Please", "find",     "attached", "our",        "statement", "March",    "regards", "Ltd.",
    "VAT",   "No.",    "12.50",  "1,200.00", "EUR",      "2023-04-01", "ref:",      "#4471",    "(see",    "below)",
};

// German words in UTF-8, some with letters beyond ASCII; none of them, nor any two joined by a
// blank, holds "müller" in any case or form. Near misses ("Möller", "Mueller", "Müll") are there on
// purpose: what the search for the name's ASCII letters finds and must reject.
constexpr std::array kGermanWords = {
    "der",
    "die",
    "und",
    "in",
    "den",
    "von",
    "zu",
    "das",
    "mit",
    "sich",
    "des",
    "auf",
    "f\u00FCr",
    "ist",
    "im",
    "dem",
    "nicht",
    "ein",
    "Rechnung",
    "Betrag",
    "K\u00F6ln",
    "Kunde",
    "Teil",
    "M\u00F6ller",
    "M\u00FCll",
    "Mueller",
    "schnell",
    "zur\u00FCck",
    "12,50",
    "\u20AC",
    "Zahlung",
    "f\u00E4llig",
    "Datum",
    "\u00C4nderung",
    "M\u00FCnchen",
    "Stra\u00DFe",
    "Gr\u00F6\u00DFe",
    "\u00DCbersicht",
    "Gr\u00FC\u00DFe",
    "Lieferung",
    "Auftrag",
    "Seite",
};

// Greek words in UTF-8, where a letter is two bytes and most begin with the same one; none of them,
// nor any two joined by a blank, holds "\u03B1\u03B8\u03AE\u03BD\u03B1" (Athens) in any case or
// form. Near misses (Athenian, Athena: their eta has no accent) are there on purpose.
constexpr std::array kGreekWords = {
    "\u03BA\u03B1\u03B9",
    "\u03C4\u03BF",
    "\u03C4\u03B7\u03C2",
    "\u03B7",
    "\u03BD\u03B1",
    "\u03C3\u03B5",
    "\u03B3\u03B9\u03B1",
    "\u03BC\u03B5",
    "\u03B1\u03C0\u03CC",
    "\u03C3\u03C4\u03BF",
    "\u03AD\u03BD\u03B1",
    "\u0391\u03B8\u03B7\u03BD\u03B1\u03AF\u03BF\u03C2",
    "\u0391\u03B8\u03B7\u03BD\u03AC",
    "\u03B8\u03AE\u03BA\u03B7",
    "\u03AE\u03C4\u03B1\u03BD",
    "\u03C4\u03B9\u03BC\u03AE",
    "\u03C0\u03BF\u03C3\u03CC",
    "\u20AC",
    "12,50",
    "\u03A4\u03B9\u03BC\u03BF\u03BB\u03CC\u03B3\u03B9\u03BF",
    "\u03C0\u03B5\u03BB\u03AC\u03C4\u03B7\u03C2",
    "\u03C0\u03BB\u03B7\u03C1\u03C9\u03BC\u03AE",
    "\u03B7\u03BC\u03B5\u03C1\u03BF\u03BC\u03B7\u03BD\u03AF\u03B1",
    "\u03A0\u03B5\u03B9\u03C1\u03B1\u03B9\u03AC\u03C2",
    "\u0398\u03B5\u03C3\u03C3\u03B1\u03BB\u03BF\u03BD\u03AF\u03BA\u03B7",
    "\u03BF\u03B4\u03CC\u03C2",
    "\u03A6\u03A0\u0391",
    "\u03C3\u03B5\u03BB\u03AF\u03B4\u03B1",
    "\u03C0\u03B1\u03C1\u03AC\u03B4\u03BF\u03C3\u03B7",
    "\u039A\u03C5\u03C1\u03AF\u03B1",
    "\u039A\u03CD\u03C1\u03B9\u03B5",
    "\u0395\u03BB\u03BB\u03AC\u03B4\u03B1",
};

// Lines of 60 to 100 bytes made of `words`, ending in CRLF or LF, `size` bytes in all.
template <std::size_t N> std::string Lines(const std::array<const char*, N>& words, std::size_t size) {
    std::mt19937 random(20240401);
    std::uniform_int_distribution<std::size_t> pickWord(0, words.size() - 1);
    std::uniform_int_distribution<std::size_t> pickLength(60, 100);
    std::bernoulli_distribution crlf(0.5);
    std::string out;
    out.reserve(size + 128);
    while (out.size() < size) {
        const std::size_t lineEnd = out.size() + pickLength(random);
        out += words[pickWord(random)];
        while (out.size() < lineEnd) {
            out += ' ';
            out += words[pickWord(random)];
        }
        out += crlf(random) ? "\r\n" : "\n";
    }
    // Cut at a line break, so that no character is cut.
    out.resize(out.find_last_of('\n', size) + 1);
    return out;
}

const std::string& Text() {
    static const std::string text = Lines(kWords, kTextSize);
    return text;
}

const std::string& GermanText() {
    static const std::string text = Lines(kGermanWords, kTextSize);
    return text;
}

const std::string& GreekText() {
    static const std::string text = Lines(kGreekWords, kTextSize);
    return text;
}

// Bytes as a photo or a compressed member holds them: no text, no line breaks to speak of.
const std::string& RandomBytes() {
    static const std::string bytes = [] {
        std::mt19937_64 random(20240402);
        std::string out(kTextSize, '\0');
        for (std::size_t at = 0; at + 8 <= out.size(); at += 8) {
            const std::uint64_t word = random();
            std::memcpy(out.data() + at, &word, sizeof word);
        }
        return out;
    }();
    return bytes;
}

// The text with every line break made a blank.
const std::string& OneLine() {
    static const std::string line = [] {
        std::string out = Text();
        for (char& c : out)
            if (c == '\r' || c == '\n')
                c = ' ';
        return out;
    }();
    return line;
}

// A text as a file in the temporary folder, removed at exit.
class TTextFile {
public:
    TTextFile(const std::string& text, const char* name)
        : FPath((std::filesystem::temp_directory_path() / (name + std::to_string(getpid()))).string()) {
        std::ofstream(FPath, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;
    ~TTextFile() {
        std::error_code ignored;
        std::filesystem::remove(FPath, ignored);
    }
    const std::string& Path() const noexcept { return FPath; }

private:
    std::string FPath;
};

const std::string& TextFile() {
    static const TTextFile file(Text(), "glimber-match-bench-");
    return file.Path();
}

const std::string& GermanFile() {
    static const TTextFile file(GermanText(), "glimber-match-bench-german-");
    return file.Path();
}

const std::string& GreekFile() {
    static const TTextFile file(GreekText(), "glimber-match-bench-greek-");
    return file.Path();
}

const std::string& RandomFile() {
    static const TTextFile file(RandomBytes(), "glimber-match-bench-random-");
    return file.Path();
}

const std::string& OneLineFile() {
    static const TTextFile file(OneLine(), "glimber-match-bench-line-");
    return file.Path();
}

void BM_Memchr(benchmark::State& state) {
    const std::string& text = Text();
    for (auto _ : state)
        benchmark::DoNotOptimize(std::memchr(text.data(), '\x01', text.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void SearchFile(benchmark::State& state, const char* pattern, bool caseSensitive, const std::string& path = TextFile(),
                const std::string& text = Text()) {
    TMatch match;
    match.SetSourceIsFile(true);
    match.SetSourceFiles({path});
    match.SetPattern(pattern);
    match.SetCaseSensitive(caseSensitive);
    for (auto _ : state) {
        if (match.Execute()) {
            state.SkipWithError("the text must not match");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Literal(benchmark::State& state) {
    SearchFile(state, "invoice", true);
}
void BM_LiteralNoCase(benchmark::State& state) {
    SearchFile(state, "invoice", false);
}
void BM_Wildcards(benchmark::State& state) {
    SearchFile(state, "inv?ice*total", false);
}

void BM_LiteralOneLine(benchmark::State& state) {
    SearchFile(state, "invoice", false, OneLineFile());
}
void BM_WildcardsOneLine(benchmark::State& state) {
    SearchFile(state, "inv?ice*total", false, OneLineFile());
}

void BM_UmlautNoCaseGerman(benchmark::State& state) {
    SearchFile(state, "m\u00FCller", false, GermanFile(), GermanText());
}

void BM_GreekNoCase(benchmark::State& state) {
    SearchFile(state, "\u03B1\u03B8\u03AE\u03BD\u03B1", false, GreekFile(), GreekText());
}

void BM_UmlautNoCaseRandomBytes(benchmark::State& state) {
    SearchFile(state, "m\u00FCller", false, RandomFile(), RandomBytes());
}

BENCHMARK(BM_Memchr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Literal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralNoCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wildcards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralOneLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WildcardsOneLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UmlautNoCaseGerman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GreekNoCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UmlautNoCaseRandomBytes)->Unit(benchmark::kMillisecond);

// Keeps each run's bytes per second so that the ratios can be printed at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (!run.error_occurred && rate != run.counters.end())
                FRates[run.benchmark_name()] = rate->second;
        }
    }

    void PrintRatios() const {
        const auto memchr = FRates.find("BM_Memchr");
        if (memchr == FRates.end())
            return;
        for (const auto& [name, rate] : FRates)
            if (name != "BM_Memchr")
                std::cout << name << " / BM_Memchr = " << rate / memchr->second << '\n';
    }

private:
    std::map<std::string, double> FRates;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TextFile();
    OneLineFile();
    GermanFile();
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
