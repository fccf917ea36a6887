#pragma once

// The sample show as scripts/play makes it, and what each of its segments
// shows on the player's 1024 by 768 window: the in-process check of every
// segment's picture and the end-to-end run of the real player.

#include "ShowFrames.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace SampleShow {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// The show's resources: two pictures, the font, three programs, the music,
// the render configuration, the cube's mesh, its scene and the track, one
// load frame each.
constexpr std::size_t kResources = 11;
// The track's end, seconds of music.
constexpr double kEnd = 12.0;

using Colour = std::array<int, 3>;

// Per channel: the pictures are filtered, the JPEG is lossy and a turning
// face's light changes a little.
constexpr int kTolerance = 40;

// A window pixel (origin top left) and the colour it must have, within
// kTolerance per channel.
struct NamedPoint {
    std::string name;
    int x;
    int y;
    Colour colour;
};

// A window box that must hold at least minimum pixels near the colour: the
// text of a segment, or its sparks.
struct NamedBox {
    std::string name;
    int left;
    int top;
    int right;
    int bottom;
    Colour colour;
    int minimum;
    // Per channel; a colour that nothing filters or lights is held closer.
    int tolerance = kTolerance;
};

// Seconds of music from start to end. Its points show their colours all
// through, in a picture that moves too, and so do its boxes: the real
// player's frames may come at any time between.
struct Segment {
    std::string name;
    float start;
    float end;
    std::vector<NamedPoint> points;
    std::vector<NamedBox> boxes;
    // Boxes of a player's first frame of the segment, which is what the
    // in-process check makes at each of its times (its frames pass no
    // time): the real player's later frames need not show them.
    std::vector<NamedBox> firstFrame = {};

    float middle() const { return (start + end) / 2.0f; }
};

void PrintTo(const Segment& segment, std::ostream* out);

bool near(const std::array<std::uint8_t, 3>& pixel, const Colour& colour, int tolerance = kTolerance);

// Every segment of show/show.txt, in the order the track plays them.
const std::vector<Segment>& segments();

// What in the picture differs from the segment's, one line each; empty when
// it shows the segment, and its first frame's boxes too when asked.
std::vector<std::string> faults(const ShowFrames::Picture& picture, const Segment& segment, bool firstFrame = false);

// Writes demo.qbc and demo.qbz of the show into the folder, from show/ and
// the music, object and scene built beside it; fails the test when the
// writer refuses.
void write(const std::filesystem::path& folder);

}
