// The real ShowScene binary, the sample show's generator, on a folder where
// it cannot write one of its files.
#include "EndToEndSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace {

constexpr double kShowSceneTimeout = 120.0;

struct BlockedFileCase {
    std::string name;
    // The file of the folder that a folder of that name stands in the place
    // of: no one may write there, root neither.
    std::string blocked;
};

void PrintTo(const BlockedFileCase& c, std::ostream* out)
{
    *out << c.name;
}

class ShowSceneBlockedFile : public testing::TestWithParam<BlockedFileCase> {};

// Says which file it could not write, and the build that runs it stops.
TEST_P(ShowSceneBlockedFile, SaysWhichFileAndExitsWithOne)
{
    TestSupport::TempDir folder;
    std::filesystem::create_directory(folder.file(GetParam().blocked));
    const EndToEnd::CommandResult run =
        EndToEnd::runCommand({TAVRO_SHOWSCENE, folder.path().string()}, {}, kShowSceneTimeout);
    EXPECT_EQ(run.exitCode, std::optional<int>(1));
    EXPECT_EQ(run.errors, "ShowScene: cannot write " + folder.file(GetParam().blocked).string() + "\n");
}

INSTANTIATE_TEST_SUITE_P(Table, ShowSceneBlockedFile, testing::Values(
    BlockedFileCase{"TheObject", "cube.lwo"},
    BlockedFileCase{"TheScene", "cube.scenes"}),
    TestSupport::CaseName());

}
