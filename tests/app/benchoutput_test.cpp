// The benchmark harness prints the rows of a real run as the bytes they stand for.
#include "apptestkit.h"
#include "filebytes.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// The rows on standard output, and the caption over the results on standard error.
TEST(BenchOutputTest, RowsComeOutAsTheirBytesEvenWhenNotUtf8AndTheCaptionAfterTheRun) {
    TTestTree tree;
    const std::string archive = "caf\xe9.zip";
    tree.MakeZip("d\xf6rte/" + archive, {{"m.txt", "needle"}});
    tree.MakeZip("d\xf6rte/plain.zip", {{"m.txt", "nothing"}});
    const std::string folder = tree.Path("d\xf6rte");
    const std::string errors = tree.Path("errors.txt");

    // Through the shell, since Qt would re-encode the folder's bytes; the temporary path holds no quote.
    const std::string command =
        std::string("'") + GLIMBER_BENCH_PATH + "' --folder '" + folder + "' --text needle 2>'" + errors + "'";
    FILE* bench = popen(command.c_str(), "r");
    ASSERT_NE(bench, nullptr);
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, bench)) > 0;)
        output.append(buffer, n);
    EXPECT_EQ(pclose(bench), 0);
    EXPECT_EQ(output, FolderRow(folder) + "\n" + archive + "\n");
    const std::string told = ReadBytes(errors); // Qt may add warnings of its own
    EXPECT_NE(("\n" + told).find("\ncaption: Results: 1 of 2 archives\n"), std::string::npos) << told;

    // Qt cannot remove names that are not UTF-8, so they go before the temporary folder does.
    std::filesystem::remove_all(folder);
}

// Each offer to search the closed encrypted archives again is taken with the file's next password.
TEST(BenchOutputTest, APasswordFileOpensTheEncryptedArchivesThroughTheWindowsOffer) {
    TTestTree tree;
    const std::string fixtures = std::string(GLIMBER_ZIP_FIXTURES) + "/encrypted/";
    std::filesystem::create_directories(tree.Path("kit"));
    std::filesystem::copy_file(fixtures + "7zz-aes256.zip", tree.Path("kit/a.zip"));
    std::filesystem::copy_file(fixtures + "bsdtar-aes128.zip", tree.Path("kit/b.zip"));
    const std::string passwords = tree.MakeFile("pw.txt", "alpha-Pass1\nbeta-Pass2\n");
    std::filesystem::permissions(passwords, std::filesystem::perms::owner_read);
    const std::string command = std::string("'") + GLIMBER_BENCH_PATH + "' --folder '" + tree.Path("kit") +
                                "' --filter '*.txt' --text 'secret invoice' --password-file '" + passwords +
                                "' 2>/dev/null";
    FILE* bench = popen(command.c_str(), "r");
    ASSERT_NE(bench, nullptr);
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, bench)) > 0;)
        output.append(buffer, n);
    EXPECT_EQ(pclose(bench), 0);
    EXPECT_EQ(output, FolderRow(tree.Path("kit")) + "\na.zip\nb.zip\n");
}

} // namespace
