// Measures how fast TZipMaster extracts the *.txt members of a corpus of archives, files written
// and deleted included, against two yardsticks over the same members: zlib inflating them into
// memory, and `unzip` writing them.
//
//   extract_bench CORPUS_DIR [ROUNDS]
//
// Each measure is taken ROUNDS times (default 3) and the best round counts. The last line is
// "extract/zlib-memory ratio: R".

#include "namemask.h"
#include "zipmaster.h"
#include "zipmembername.h"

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

// The best of `rounds` timings of `work`, in seconds. `part` is set to what the best round's
// work returned: a part of its time worth showing.
double BestSeconds(int rounds, const std::function<double()>& work, double& part) {
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        double roundPart = work();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds < best) {
            best = seconds;
            part = roundPart;
        }
    }
    return best;
}

double BestSeconds(int rounds, const std::function<void()>& work) {
    double unused = 0;
    return BestSeconds(
        rounds,
        [&] {
            work();
            return 0.0;
        },
        unused);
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

// Deletes the files just written by their names and keeps the folders, as the search run does
// between archives: the next archive's members mostly go to the same folders, and removing and
// making a folder again costs the file system a block each time.
void DeleteWritten(const std::string& dir, const TZipMaster& zip) {
    for (const std::string& file : zip.WrittenFiles())
        unlink((dir + "/" + file).c_str());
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

// Extracts, reads ahead and deletes as the search run does; returns the seconds spent deleting.
double ExtractAllWithZipMaster(const TCorpus& corpus, const std::string& scratch, int& written) {
    TZipMaster zip;
    zip.SetExtrBaseDir(scratch);
    zip.BeginBatch();
    written = 0;
    std::chrono::steady_clock::duration deleting{};
    for (std::size_t index = 0; index < corpus.Archives.size(); ++index) {
        zip.SetZipFilename(corpus.Archives[index]);
        zip.Extract(MemberFilters);
        written += zip.SuccessCount();
        // The next archive is unpacked while this one's files go.
        if (index + 1 < corpus.Archives.size())
            zip.ReadAhead(corpus.Archives[index + 1], MemberFilters);
        auto start = std::chrono::steady_clock::now();
        DeleteWritten(scratch, zip);
        deleting += std::chrono::steady_clock::now() - start;
    }
    zip.EndBatch();
    return std::chrono::duration<double>(deleting).count();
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

        int written = 0;
        double deleting = 0; // of the best round, to show where its time went
        double extractSeconds = BestSeconds(
            rounds, [&] { return ExtractAllWithZipMaster(corpus, scratch, written); }, deleting);
        double extractRate = MegabytesPerSecond(corpus.Bytes, extractSeconds);
        std::printf("TZipMaster extract + delete:   %8.1f MB/s (%d files per round, deleting took %.3f s of %.3f s)\n",
                    extractRate, written, deleting, extractSeconds);
        if (written != static_cast<int>(corpus.Members.size()))
            std::printf("warning: %zu members fit, %d written\n", corpus.Members.size(), written);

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
