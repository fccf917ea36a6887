#include "SampleShow.h"

#include "writer/Command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace SampleShow {

namespace {

// show/show.txt on the 1024 by 768 window (1.6 window pixels a virtual one).
const Colour kRed{255, 0, 0};
const Colour kGreen{0, 255, 0};
const Colour kBlue{0, 0, 255};
const Colour kYellow{255, 255, 0};
const Colour kBlack{0, 0, 0};
const Colour kWhite{255, 255, 255};
const Colour kBackdrop{26, 51, 128};
const Colour kCaption{255, 204, 51};

const Colour kOrange{255, 128, 0};
const Colour kCubeBackdrop{26, 26, 38};

// The four quadrant centres of a quarter of the window (0 to 3 from the top
// left, row by row), each with its colour.
std::vector<NamedPoint> quarter(int index, const char* const (&names)[4], const Colour (&colours)[4])
{
    const int left = (index % 2) * 512;
    const int top = (index / 2) * 384;
    std::vector<NamedPoint> points;
    for (int i = 0; i < 4; ++i)
        points.push_back({names[i], left + 128 + (i % 2) * 256, top + 96 + (i / 2) * 192, colours[i]});
    return points;
}

std::vector<NamedPoint> postPoints()
{
    std::vector<NamedPoint> points;
    const auto add = [&points](std::vector<NamedPoint> more) {
        points.insert(points.end(), more.begin(), more.end());
    };
    // Blur and glow keep the picture's orientation; glow adds 0.2 to the
    // dark channels.
    add(quarter(0, {"blur top left red", "blur top right green", "blur bottom left blue", "blur bottom right yellow"},
                {kRed, kGreen, kBlue, kYellow}));
    add(quarter(1, {"glow top left red", "glow top right green", "glow bottom left blue", "glow bottom right yellow"},
                {{255, 51, 51}, {51, 255, 51}, {51, 51, 255}, {255, 255, 51}}));
    // Two levels keep full channels; the colour halves green.
    add(quarter(2, {"posterize top left red", "posterize top right half green", "posterize bottom left blue",
                    "posterize bottom right orange"},
                {kRed, {0, 128, 0}, kBlue, kOrange}));
    // The radial blur of the copy keeps its colours in their places.
    add(quarter(3, {"zoom top left red", "zoom top right green", "zoom bottom left blue", "zoom bottom right yellow"},
                {kRed, kGreen, kBlue, kYellow}));
    return points;
}

std::string describe(const std::array<std::uint8_t, 3>& pixel)
{
    return std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," + std::to_string(pixel[2]);
}

}

void PrintTo(const Segment& segment, std::ostream* out)
{
    *out << segment.name << " from " << segment.start << " s to " << segment.end << " s";
}

bool near(const std::array<std::uint8_t, 3>& pixel, const Colour& colour, int tolerance)
{
    for (std::size_t i = 0; i < 3; ++i)
        if (std::abs(static_cast<int>(pixel[i]) - colour[i]) > tolerance)
            return false;
    return true;
}

// A segment is its name, its music times, and its points and boxes; a new
// segment of the show is one more row.
const std::vector<Segment>& segments()
{
    static const std::vector<Segment> s_segments{
        {"picture", 0.0f, 2.0f,
         {{"top left red", 256, 192, kRed},
          {"top right green", 768, 192, kGreen},
          {"bottom left blue", 256, 576, kBlue},
          {"bottom right yellow", 768, 576, kYellow},
          {"top left corner", 16, 16, kRed}},
         {}},
        {"text", 2.0f, 4.0f,
         {{"backdrop top left", 40, 40, kBackdrop},
          {"backdrop bottom right", 984, 728, kBackdrop},
          {"backdrop under the title", 512, 600, kBackdrop}},
         {{"title", 160, 64, 864, 448, kWhite, 5000}}},
        {"turned", 4.0f, 6.0f,
         {{"turned top left yellow", 320, 192, kYellow},
          {"turned top right blue", 704, 192, kBlue},
          {"turned bottom left green", 320, 448, kGreen},
          {"turned bottom right red", 704, 448, kRed},
          {"black left of it", 128, 320, kBlack},
          {"black right of it", 896, 320, kBlack}},
         {{"caption", 128, 528, 896, 768, kCaption, 2000}}},
        // The JPEG through the render target.
        {"target", 6.0f, 8.0f,
         {{"top left cyan", 256, 192, {0, 255, 255}},
          {"top right magenta", 768, 192, {255, 0, 255}},
          {"bottom left white", 256, 576, kWhite},
          {"bottom right orange", 768, 576, kOrange}},
         {}},
        {"post", 8.0f, 10.0f, postPoints(), {}},
        // The cube of tools/showscene, lit from above the camera, turning
        // about the middle of its front face: the front's quarters and the
        // top stay where they are through the turn, a little darker away
        // from its middle; the sparks never leave the ball above the cube,
        // and its first frame already shows them, all at its middle, unlit
        // in their own colour (0.3, 1, 1): the light would pale them.
        {"cube", 10.0f, 12.0f,
         {{"cube front top left red", 460, 490, {219, 0, 0}},
          {"cube front top right green", 566, 490, {0, 219, 0}},
          {"cube front bottom left blue", 460, 610, {0, 0, 219}},
          {"cube front bottom right yellow", 566, 610, {219, 219, 0}},
          {"cube top grey", 512, 408, {138, 138, 138}},
          {"backdrop top left", 100, 100, kCubeBackdrop},
          {"backdrop bottom right", 920, 700, kCubeBackdrop}},
         {{"sparks", 452, 149, 572, 269, {77, 255, 255}, 150}},
         {{"new sparks", 492, 189, 532, 229, {77, 255, 255}, 400, 6}}},
    };
    return s_segments;
}

std::vector<std::string> faults(const ShowFrames::Picture& picture, const Segment& segment, bool firstFrame)
{
    std::vector<std::string> found;
    if (picture.width != kWidth || picture.height != kHeight) {
        found.push_back("the picture is " + std::to_string(picture.width) + " by " + std::to_string(picture.height));
        return found;
    }
    for (const NamedPoint& point : segment.points) {
        const auto pixel = picture.at(point.x, point.y);
        if (!near(pixel, point.colour))
            found.push_back(point.name + " is " + describe(pixel));
    }
    std::vector<NamedBox> boxes = segment.boxes;
    if (firstFrame)
        boxes.insert(boxes.end(), segment.firstFrame.begin(), segment.firstFrame.end());
    for (const NamedBox& box : boxes) {
        int count = 0;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                count += near(picture.at(x, y), box.colour, box.tolerance) ? 1 : 0;
        if (count < box.minimum)
            found.push_back(box.name + " has " + std::to_string(count) + " pixels of its colour, fewer than " +
                            std::to_string(box.minimum));
    }
    return found;
}

void write(const std::filesystem::path& folder)
{
    std::ostringstream err;
    ASSERT_EQ(Writer::run({"-o", folder.string(), "-I", TAVRO_SHOW_BUILD_DIR, TAVRO_SHOW_DESCRIPTION}, err), 0)
        << err.str();
}

}
