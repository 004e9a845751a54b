// Measures how fast a search run extracts the *.txt members of a corpus of archives, files written
// and deleted included, against two yardsticks over the same members: zlib inflating them into
// memory, and `unzip` writing them. The run is the search core's own, with an empty search text, so
// that no file is read back to be matched.
//
//   extract_bench CORPUS_DIR [ROUNDS]
//
// Each measure is taken ROUNDS times (default 3) and the best round counts. The last line is
// "extract/zlib-memory ratio: R".

#include "archivesearch.h"
#include "mallocarenas.h"
#include "membername.h"
#include "namemask.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const TStringList MemberFilters{"*.txt"};

struct TPackedMember {
    int Method;
    std::uint64_t Size;
    std::vector<unsigned char> Packed;
};

struct TCorpus {
    std::vector<std::string> Archives;
    std::vector<TPackedMember> Members; // the members that fit the filters, packed, for zlib
    std::uint64_t Bytes = 0;            // their unpacked size
};

TCorpus LoadCorpus(const std::string& dir) {
    TCorpus corpus;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && NameFitsMask(entry.path().filename().string(), "*.zip"))
            corpus.Archives.push_back(entry.path().string());
    std::sort(corpus.Archives.begin(), corpus.Archives.end());

    for (const std::string& path : corpus.Archives) {
        int error = 0;
        std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(path.c_str(), ZIP_RDONLY, &error),
                                                               &zip_discard);
        if (!archive)
            continue; // the corpus holds a few broken archives on purpose
        zip_int64_t count = zip_get_num_entries(archive.get(), 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t stat;
            auto index = static_cast<zip_uint64_t>(i);
            if (zip_stat_index(archive.get(), index, ZIP_FL_ENC_RAW, &stat) != 0 ||
                !MemberFitsFilters(stat.name, MemberFilters) || IsFolderEntry(stat.name))
                continue;
            if (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE)
                throw std::runtime_error("unexpected compression method in " + path);
            TPackedMember member{stat.comp_method, stat.size, std::vector<unsigned char>(stat.comp_size)};
            zip_file_t* file = zip_fopen_index(archive.get(), index, ZIP_FL_COMPRESSED);
            if (file == nullptr ||
                zip_fread(file, member.Packed.data(), member.Packed.size()) != static_cast<zip_int64_t>(stat.comp_size))
                throw std::runtime_error("cannot read a member of " + path);
            zip_fclose(file);
            corpus.Bytes += member.Size;
            corpus.Members.push_back(std::move(member));
        }
    }
    return corpus;
}

// The best of `rounds` timings of `work`, in seconds.
double BestSeconds(int rounds, const std::function<void()>& work) {
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void InflateAllWithZlib(const TCorpus& corpus) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        throw std::runtime_error("zlib cannot start");
    std::uint64_t largest = 1;
    for (const TPackedMember& member : corpus.Members)
        largest = std::max(largest, member.Size);
    std::vector<unsigned char> out(largest);
    for (const TPackedMember& member : corpus.Members) {
        if (member.Method == ZIP_CM_STORE) {
            std::memcpy(out.data(), member.Packed.data(), member.Packed.size());
            continue;
        }
        inflateReset(&stream);
        stream.next_in = const_cast<unsigned char*>(member.Packed.data());
        stream.avail_in = static_cast<uInt>(member.Packed.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(member.Size);
        if (inflate(&stream, Z_FINISH) != Z_STREAM_END || stream.total_out != member.Size)
            throw std::runtime_error("zlib could not inflate a member");
    }
    inflateEnd(&stream);
}

// Counts the archives the search took, so a round can be checked against the corpus.
class TCountingEvents final : public TSearchEvents {
public:
    void ArchiveBegun(const std::string&, const std::string&) override { ++Archives; }
    std::size_t Archives = 0;
};

// Runs the search over the corpus with an empty search text: every fitting member is extracted
// and deleted as in any search run, and no file is opened to be matched.
void ExtractAllWithTheSearch(const std::string& corpusDir, std::size_t& archives) {
    TCountingEvents events;
    TArchiveSearch search(events);
    search.SetMemberFilters(MemberFilters);
    search.SetSubfolders(true);
    search.Run(corpusDir);
    archives = events.Archives;
}

// Deletes whatever is below `dir`, keeping the folders.
void EmptyFolder(const std::string& dir) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir))
        if (!entry.is_directory() || entry.is_symlink())
            files.push_back(entry.path());
    for (const fs::path& file : files)
        fs::remove(file);
}

void ExtractAllWithUnzip(const TCorpus& corpus, const std::string& scratch) {
    // unzip's complaints about archives without a *.txt member are no concern here.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    for (const std::string& archive : corpus.Archives) {
        std::vector<std::string> argv{"unzip", "-o", "-qq", archive, "*.txt", "-d", scratch};
        std::vector<char*> args;
        for (std::string& arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        pid_t child = 0;
        int status = 0;
        int spawned = posix_spawnp(&child, "unzip", &quiet, nullptr, args.data(), environ);
        if (spawned != 0 || waitpid(child, &status, 0) != child)
            throw std::runtime_error("cannot run unzip");
        EmptyFolder(scratch);
    }
    posix_spawn_file_actions_destroy(&quiet);
}

double MegabytesPerSecond(std::uint64_t bytes, double seconds) {
    return static_cast<double>(bytes) / 1e6 / seconds;
}

} // namespace

int main(int argc, char** argv) {
    KeepBuffersInArenas();
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 3;
    try {
        const TCorpus corpus = LoadCorpus(argv[1]);
        std::string scratch = (fs::temp_directory_path() / "extract_bench-XXXXXX").string();
        if (mkdtemp(scratch.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch folder");
        std::printf("scratch folder: %s\n", scratch.c_str());
        std::printf("corpus: %zu archives, %zu members fit *.txt, %.1f MB unpacked; best of %d rounds\n",
                    corpus.Archives.size(), corpus.Members.size(), static_cast<double>(corpus.Bytes) / 1e6, rounds);

        double zlibRate = MegabytesPerSecond(corpus.Bytes, BestSeconds(rounds, [&] { InflateAllWithZlib(corpus); }));
        std::printf("zlib inflate to memory:        %8.1f MB/s\n", zlibRate);

        std::size_t archives = 0;
        double extractSeconds = BestSeconds(rounds, [&] { ExtractAllWithTheSearch(argv[1], archives); });
        double extractRate = MegabytesPerSecond(corpus.Bytes, extractSeconds);
        std::printf("search run, extract + delete:  %8.1f MB/s (%.3f s)\n", extractRate, extractSeconds);
        if (archives != corpus.Archives.size())
            std::printf("warning: %zu archives in the corpus, %zu searched\n", corpus.Archives.size(), archives);

        double unzipRate =
            MegabytesPerSecond(corpus.Bytes, BestSeconds(rounds, [&] { ExtractAllWithUnzip(corpus, scratch); }));
        std::printf("unzip extract + delete:        %8.1f MB/s\n", unzipRate);
        fs::remove_all(scratch);

        std::printf("extract/unzip ratio: %.2f\n", extractRate / unzipRate);
        std::printf("extract/zlib-memory ratio: %.2f\n", extractRate / zlibRate);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "extract_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
