/*
 * Steps a player through a show by hand and turns its back buffer into a picture that can be
 * stored as a PNG. After one open, each picture takes holdAt, then frame, then windowPicture,
 * since the pixels are read from whatever the last frame drew. Nothing here swaps the buffers.
 */
#include "ShowFrames.h"

#include "ImageFixtures.h"
#include "music/Music.h"

#include <GL/glew.h>

#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>

namespace ShowFrames {

void savePng(const Picture& picture, const std::filesystem::path& path)
{
    ImageFixtures::PngPicture png;
    png.width = static_cast<std::uint32_t>(picture.width);
    png.height = static_cast<std::uint32_t>(picture.height);
    png.pixels.reserve(picture.pixels.size() * 3);
    for (const auto& pixel : picture.pixels)
        png.pixels.insert(png.pixels.end(), pixel.begin(), pixel.end());
    std::ofstream(path, std::ios::binary) << ImageFixtures::writePng(png);
}

void FramePlayer::open()
{
    init();
    if (!getTrack())
        throw std::runtime_error("the show has no track");
    readTextureUnitCount();
    resetTimer();
    Music::togglePause();
}

void FramePlayer::holdAt(float seconds)
{
    Music::seek(seconds);
    const float position = Music::getPosition();
    // A seek may land up to a millisecond off: for 12.5 s, a position of 12.5005 passes and 12.502
    // throws.
    if (std::fabs(position - seconds) > 0.001f)
        throw std::runtime_error("the music does not hold at " + std::to_string(seconds) + " s but at " +
                                 std::to_string(position) + " s");
}

void FramePlayer::frame()
{
    onUpdate(0.0f);
    onRender();
}

Picture FramePlayer::windowPicture() const
{
    Picture picture;
    picture.width = getWidth();
    picture.height = getHeight();
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(picture.width) * picture.height * 3);
    // What the window shows, whatever target the frame left bound.
    if (GLEW_EXT_framebuffer_object)
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    // Rows are packed without padding to match the buffer's size. With GL's default alignment of
    // 4, a 5-pixel row would take 16 bytes instead of 15 and the read would overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, picture.width, picture.height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        // GL returns the bottom row first, so at height 4 the picture's row 0 comes from GL row 3.
        const std::uint8_t* row = rows.data() + static_cast<std::size_t>(picture.height - 1 - y) * picture.width * 3;
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = row + static_cast<std::size_t>(x) * 3;
            picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = {p[0], p[1], p[2]};
        }
    }
    return picture;
}

}
