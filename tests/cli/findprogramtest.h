#pragma once

#include "programrun.h"
#include "testtree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The built glimber-find run on a fresh tree, whose TMPDIR is private to the test.
class TFindProgramTest : public ::testing::Test {
protected:
    TProgramResult Run(const std::vector<std::string>& args, const TProgramSetup& setup = {}) {
        TProgramResult result = TRunningProgram(GLIMBER_FIND, args, setup).Finish();
        EXPECT_FALSE(result.TimedOut);
        EXPECT_TRUE(std::filesystem::is_empty(Tree.TempDir())) << "the scratch folder must be gone";
        return result;
    }
    // One path a line, as the program writes them.
    std::string Lines(const std::vector<std::string>& relatives, char end = '\n') const {
        std::string lines;
        for (const std::string& relative : relatives)
            lines.append(Tree.Path(relative)).push_back(end);
        return lines;
    }

    TTestTree Tree;
};
