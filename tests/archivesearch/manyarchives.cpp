/*
 * Writes a fixed tree of archives to disk and derives from the same records what a search of it
 * must tell. The constructor numbers the archives through the folders, picks kind and hit by
 * arithmetic on the number, and has Make write the file before the record joins FFolders. The
 * expected log, rows and broken count are read from those records, so a member renamed in Make
 * must be renamed in HitMember too. The test tree is held by reference and must outlive this
 * object.
 */
#include "manyarchives.h"

#include "filebytes.h"
#include "innerarchives.h"
#include "noticecodes.h"
#include "tarbuilder.h"
#include "zipbuilder.h"

#include <cstdio>
#include <filesystem>
#include <random>

namespace {

// Folders in the walk's order, below "data": names at each level sort the same with or without
// regard to case. One has no archives, which is told all the same.
const std::vector<std::string> Folders = {"",     "/f00", "/f01",     "/f01/g00",     "/f01/g01", "/f02",
                                          "/f03", "/f04", "/f04/g00", "/f04/g00/h00", "/f05",     "/f06"};
// Must be spelled as in Folders, or no folder stays empty. The other 11 folders get 16 archives
// each, numbered 0 to 175.
const std::string EmptyFolder = "/f03";
constexpr int ArchivesPerFolder = 16;
// Over 1 MiB, so that these take directory memory beside the others.
constexpr std::size_t BigBlobBytes = (3u << 20) / 2;

std::string Content(int number, bool hit) {
    return hit ? "hay\nthe needle of " + std::to_string(number) + "\n" : "hay of " + std::to_string(number) + "\n";
}

// Seeded with the archive's number, so every run writes the same bytes. Random bytes do not
// deflate, which keeps the ZIP above 1 MiB.
std::string NoCompressing(std::size_t bytes, int seed) {
    std::mt19937_64 random(static_cast<std::uint64_t>(seed));
    std::string out(bytes, '\0');
    for (char& byte : out)
        byte = static_cast<char>(random() & 0xff);
    return out;
}

std::string ZipBytes(const std::string& scratchPath, const TMembers& members) {
    MakeZip(scratchPath, members);
    std::string bytes = ReadBytes(scratchPath);
    std::filesystem::remove(scratchPath);
    return bytes;
}

} // namespace

std::string TManyArchives::TArchive::HitMember() const {
    switch (Kind) {
    case TKind::Tar:
        return "docs/m.txt";
    case TKind::ZipInZip:
        return std::string("inner.zip") + NestingSeparator + "m.txt";
    default:
        return "m.txt";
    }
}

TManyArchives::TManyArchives(const TTestTree& tree) : FTree(tree) {
    int number = 0;
    for (const std::string& relative : Folders) {
        TFolder folder{"data" + relative, {}};
        FTree.MakeFolder(folder.Relative);
        for (int i = 0; relative != EmptyFolder && i < ArchivesPerFolder; ++i, ++number) {
            char name[16];
            TArchive archive{TArchive::TKind::Zip, "", number % 4 == 1};
            // The first rule that fits wins and replaces the whole record, hit included. 5 has 5 %
            // 4 == 1 but becomes no archive, without a hit; 38 fits both 38 % 11 == 5 and 38 % 7
            // == 3 and is no archive either; 9 becomes a ZIP in a ZIP with a hit. The name is
            // filled in afterwards, as its ending depends on the kind.
            if (number % 11 == 5)
                archive = {TArchive::TKind::NotAnArchive, "", false};
            else if (number % 7 == 3)
                archive = {TArchive::TKind::Tar, "", number % 2 == 1};
            else if (number % 13 == 9)
                archive = {TArchive::TKind::ZipInZip, "", number % 3 == 0};
            else if (number == 40 || number == 130)
                archive = {TArchive::TKind::Big, "", number == 40};
            std::snprintf(name, sizeof name, archive.Kind == TArchive::TKind::Tar ? "a%03d.tar" : "a%03d.zip", number);
            archive.Name = name;
            Make(folder, archive, number);
            folder.Archives.push_back(archive);
        }
        FFolders.push_back(std::move(folder));
    }
}

void TManyArchives::Make(const TFolder& folder, const TArchive& archive, int number) const {
    const std::string path = FTree.Path(folder.Relative + "/" + archive.Name);
    const std::string content = Content(number, archive.Hit);
    // Contains the searched word, so a search that ignored the filters would report hits in
    // archives that expect none.
    const std::string skipped = "a needle in a member that no filter takes";
    switch (archive.Kind) {
    case TArchive::TKind::Zip:
        MakeZip(path, {{"m.txt", content}, {"n.doc", skipped}});
        break;
    case TArchive::TKind::Big:
        MakeZip(path, {{"blob.bin", NoCompressing(BigBlobBytes, number)}, {"m.txt", content}});
        break;
    case TArchive::TKind::Tar:
        WriteTar(path, {{"docs/m.txt", content}, {"docs/n.doc", skipped}});
        break;
    case TArchive::TKind::ZipInZip:
        MakeZip(path, {{"inner.zip", ZipBytes(path + ".inner", {{"m.txt", content}})}, {"n.doc", skipped}});
        break;
    case TArchive::TKind::NotAnArchive:
        WriteBytes(path, "no archive, only its name: " + content);
        break;
    }
}

std::vector<std::string> TManyArchives::ExpectedLog() const {
    std::vector<std::string> log{"asked"};
    for (const TFolder& folder : FFolders) {
        const std::string prefix = FTree.Path(folder.Relative) + "/";
        // Compares addresses, so the loop has to go by reference. Between two folders two asks are
        // logged, one after "folder done" and this one. The empty folder gives asked, entered with
        // 0, folder done, asked.
        if (&folder != &FFolders.front())
            log.push_back("asked"); // before a subfolder's first report
        log.push_back("entered " + prefix + " with " + std::to_string(folder.Archives.size()));
        for (const TArchive& archive : folder.Archives) {
            log.push_back("asked");
            log.push_back("begun " + prefix + archive.Name);
            if (archive.Kind == TArchive::TKind::NotAnArchive)
                log.push_back("notice " + std::to_string(NcNotAnArchive) + " " + prefix + archive.Name);
            if (archive.Hit)
                log.push_back("hit " + archive.Name + " in " + archive.HitMember());
            log.push_back("done");
        }
        log.push_back("folder done");
        log.push_back("asked");
    }
    return log;
}

Rows TManyArchives::ExpectedRows() const {
    Rows rows;
    for (const TFolder& folder : FFolders) {
        bool shown = false;
        for (const TArchive& archive : folder.Archives) {
            if (!archive.Hit)
                continue;
            if (!shown)
                rows.push_back("[" + FTree.Path(folder.Relative) + "/]");
            shown = true;
            rows.push_back(archive.Name);
        }
    }
    return rows;
}

std::size_t TManyArchives::Broken() const {
    std::size_t broken = 0;
    // Of the numbers 0 to 175, 16 leave a remainder of 5 when divided by 11 (5, 16, up to 170), so
    // the result is 16.
    for (const TFolder& folder : FFolders)
        for (const TArchive& archive : folder.Archives)
            broken += archive.Kind == TArchive::TKind::NotAnArchive ? 1 : 0;
    return broken;
}
