#pragma once

// A Player started as its executable starts it, whose frames are then made
// one at a time at music positions held still, and the window's picture read
// back: the in-process checks of a show's pictures and the player's frame
// benchmark. Nothing here depends on how fast frames come.

#include "Player/Player.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace ShowFrames {

// RGB pixels, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::array<std::uint8_t, 3>> pixels;

    std::array<std::uint8_t, 3> at(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

// Writes the picture as an RGB PNG file.
void savePng(const Picture& picture, const std::filesystem::path& path);

// The start-up of Renderer::run without its loop, in the player's own
// window, then its frame callbacks one at a time.
class FramePlayer : public Player {
public:
    // Opens the window and runs the player's start-up on the package in the
    // working folder, then pauses the music. Throws when start-up fails or
    // the package has no track.
    void open();
    // Seeks the paused music; throws when it does not hold there.
    void holdAt(float seconds);
    // One pass of the frame loop without the swap: onUpdate, onRender.
    void frame();
    // The window's back buffer: what the next swap would show.
    Picture windowPicture() const;
};

}
