// Every segment of the sample show, checked in process at fixed times: the
// player started as its executable starts it, in its own 1024 by 768 window,
// the music paused just after the segment's start, in its middle or just
// before its end, one update and render, and the window read back. However
// slowly the machine makes the frame, it is the segment's picture; the real
// player's frames fall anywhere between, the segment's first included, so a
// picture that moves must keep its named points from start to end. With
// TAVRO_SHOW_PICTURES set to a folder, every frame is saved there as a PNG
// file.
#include "PlayerTestSupport.h"
#include "SampleShow.h"
#include "ShowFrames.h"

#include "GLTestEnv.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A segment at one of the times its picture is checked.
struct Moment {
    std::string name;
    SampleShow::Segment segment;
    float time;
};

void PrintTo(const Moment& moment, std::ostream* out)
{
    TestSupport::describe(out, moment.name, "at", moment.time);
}

// A hundredth of a second inside either end of a segment.
constexpr float kEdge = 0.01f;

std::vector<Moment> moments()
{
    std::vector<Moment> all;
    for (const SampleShow::Segment& segment : SampleShow::segments()) {
        all.push_back({segment.name + "_start", segment, segment.start + kEdge});
        all.push_back({segment.name + "_middle", segment, segment.middle()});
        all.push_back({segment.name + "_end", segment, segment.end - kEdge});
    }
    return all;
}

class SampleShowFrame : public testing::TestWithParam<Moment> {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new TestSupport::TempDir;
        SampleShow::write(s_folder->path());
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(s_folder->file("demo.qbc"))) << "the show was not written";
        m_inFolder = std::make_unique<PlayerTest::InFolder>(s_folder->path());
        m_player.open();
    }
    // The window, the context and the player's libraries go (nothing when
    // the start-up failed and closed them); the GL test environment makes
    // the next case a context of its own.
    void TearDown() override { m_player.requestClose(); }

    static TestSupport::TempDir* s_folder;
    std::unique_ptr<PlayerTest::InFolder> m_inFolder;
    ShowFrames::FramePlayer m_player;
};

TestSupport::TempDir* SampleShowFrame::s_folder = nullptr;

TEST_P(SampleShowFrame, ShowsTheSegmentsPicture)
{
    const Moment& moment = GetParam();
    ASSERT_EQ(m_player.getWidth(), SampleShow::kWidth) << "the player's window is not the size it asks for";
    ASSERT_EQ(m_player.getHeight(), SampleShow::kHeight) << "the player's window is not the size it asks for";

    m_player.holdAt(moment.time);
    m_player.frame();
    const ShowFrames::Picture picture = m_player.windowPicture();
    GLTest::checkError(moment.name.c_str());

    // For looking at every segment's picture, not only at a failing one.
    if (const char* folder = std::getenv("TAVRO_SHOW_PICTURES"))
        ShowFrames::savePng(picture, std::filesystem::path(folder) / (moment.name + ".png"));

    const std::vector<std::string> faults = SampleShow::faults(picture, moment.segment, true);
    if (faults.empty())
        return;
    const std::filesystem::path file =
        std::filesystem::path(testing::TempDir()) / ("SampleShowFrame-" + moment.name + ".png");
    ShowFrames::savePng(picture, file);
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault << " (the frame is " << file.string() << ")";
}

INSTANTIATE_TEST_SUITE_P(Segments, SampleShowFrame, testing::ValuesIn(moments()), TestSupport::CaseName());

}
