// What the command prints and leaves behind at its edges: a description
// it cannot read, its list in a process of its own, and more warnings than
// it prints.
#include "TestSupport.h"
#include "WriterTestSupport.h"
#include "core/CreatorRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class WriterCommand : public WriterTest::Fixture {};

// A folder opens as a stream on this system and reads as nothing: an
// empty description would write an empty package over the one there.
TEST_F(WriterCommand, ADescriptionThatIsAFolderIsRefusedAndLeavesThePackages)
{
    std::filesystem::create_directories(output());
    TestSupport::writeFile(output() / "demo.qbc", "old plain");
    TestSupport::writeFile(output() / "demo.qbz", "old compressed");
    const std::filesystem::path folder = file("show");
    std::filesystem::create_directories(folder);
    std::ostringstream messages;
    EXPECT_EQ(::Writer::run({"-o", output().string(), folder.string()}, messages), 1);
    EXPECT_EQ(messages.str(), folder.string() + ": unable to read the description\n");
    EXPECT_EQ(TestSupport::readFile(output() / "demo.qbc"), "old plain");
    EXPECT_EQ(TestSupport::readFile(output() / "demo.qbz"), "old compressed");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(output()), {}), 2);
}

// As the command starts in a process of its own: nothing registered yet.
TEST_F(WriterCommand, ListsTheClassesOfEveryComponentFromAnEmptyRegistry)
{
    Core::CreatorRegistry::destroyInstance();
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(::Writer::run({"--list"}, out, err), 0);
    EXPECT_EQ(err.str(), "");
    for (const char* line : {"\n  Resource\n", "\n  ImageResource\n", "\n  FontResource\n", "\n  MeshResource\n",
                             "\n  Sequence\n", "\n  TextEffect\n"})
        EXPECT_NE(out.str().find(line), std::string::npos) << line;
}

struct WarningCountCase {
    std::string name;
    int warnings;
    bool leftOut;
};

void PrintTo(const WarningCountCase& c, std::ostream* out)
{
    *out << c.name;
}

// Fifty are all printed; past them one line without a line number says
// that more were left out.
const WarningCountCase kWarningCounts[] = {
    {"Fifty", 50, false},
    {"FiftyOne", 51, true},
    {"Sixty", 60, true},
};

class WriterWarningCount : public WriterTest::Fixture, public ::testing::WithParamInterface<WarningCountCase> {};

TEST_P(WriterWarningCount, PrintsFiftyThenSaysMoreWereLeftOut)
{
    const WarningCountCase& c = GetParam();
    // Each text effect without a font is warned at its line.
    std::string text = "track 0 1\n";
    for (int i = 0; i < c.warnings; ++i)
        text += "    TextEffect t 0 1\n";
    ASSERT_EQ(write(text), 0) << m_messages;
    std::vector<std::string> lines;
    std::istringstream messages(m_messages);
    for (std::string line; std::getline(messages, line);)
        lines.push_back(line);
    // Every case warns of fifty at least.
    ASSERT_EQ(lines.size(), c.leftOut ? 51u : 50u);
    for (std::size_t i = 0; i < 50; ++i) {
        ASSERT_EQ(lines[i], description().string() + ":" + std::to_string(i + 2) +
                                ": warning: \"t\": \"Font\" names no font, and a TextEffect draws nothing without one");
    }
    if (c.leftOut) {
        EXPECT_EQ(lines.back(), description().string() + ": warning: more warnings left out");
    }
    EXPECT_TRUE(readBack()->find("track.efx"));
}

INSTANTIATE_TEST_SUITE_P(Counts, WriterWarningCount, ::testing::ValuesIn(kWarningCounts), TestSupport::CaseName());

}
