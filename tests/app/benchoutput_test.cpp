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

} // namespace
