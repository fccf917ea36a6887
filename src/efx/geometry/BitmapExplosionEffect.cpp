/*
 * Turns a picture into a grid of coloured sprites and draws them pushed out of place by "Explode".
 * How the picture is sampled is settled in plan(), from which init, chargedBytes and
 * describeLowered all take their numbers, so what is charged and reported is what gets built. init
 * makes the particles and the room for one run of corners. draw reads the animated variables, sets
 * the GL state and has drawParticles place every particle anew from its home, so no frame depends
 * on the one before.
 */
#include "efx/geometry/BitmapExplosionEffect.h"

#include "efx/geometry/Frame.h"
#include "img/Image.h"
#include "math/Random.h"
#include "math/Scalar.h"
#include "rend/Renderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstddef>
#include <limits>

namespace EFX {

BitmapExplosionEffect::BitmapExplosionEffect()
{
    Frame::openDrawMode(*this);
    Frame::declareTexture(*this);
    auto& particle = Frame::declare<Core::StringVariable>(*this, "Particle", "texture");
    particle.setConstant(true);
    particle.setReinitOnChange(true);
    Frame::declare<Core::Vector2Variable>(*this, "Position", "position")
        .setValue(Math::Vector2(0.5f, 0.5f));
    Frame::declare<Core::Vector4Variable>(*this, "Color", "RGBA color")
        .setValue(Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    // Each default after a re-init flag runs release and init on the
    // variables declared so far.
    static const char* const kSides[2][2] = {{"Width", "width"}, {"Height", "height"}};
    for (const auto& names : kSides) {
        auto& side = Frame::declare<Core::FloatVariable>(*this, names[0], names[1]);
        side.setReinitOnChange(true);
        side.setConstant(true);
        side.setValue(1.0f);
    }
    Frame::declare<Core::FloatVariable>(*this, "Angle", "angle").setValue(0.0f);
    auto& scale = Frame::declare<Core::FloatVariable>(*this, "Scale", "scale");
    scale.setReinitOnChange(true);
    scale.setValue(1.0f);
    Frame::declare<Core::FloatVariable>(*this, "Explode", "explode state").setValue(0.0f);
}

bool BitmapExplosionEffect::readRGBA(const Img::Image2D& image, std::int32_t x, std::int32_t y,
                                     std::array<std::uint8_t, 4>& rgba)
{
    const Img::PixelFormat format = image.getFormat();
    const std::int32_t size = Img::Image::formatSize(format);
    // Stops formats without a pixel size, and images whose stored pixels are not as wide as their
    // format says; the shifts below would pick the wrong bytes from those.
    if (size == 0 || size != image.getBytesPerPixel())
        return false;
    const std::uint32_t value = image.getPixel(x, y);
    const auto byte = [value](int shift) { return static_cast<std::uint8_t>(value >> shift); };
    // The first channel of a format sits in the highest byte in use, the last in the lowest. A BGR
    // pixel with blue 1, green 2 and red 3 arrives as 0x010203, so red is byte(0), blue byte(16),
    // and the result is {3, 2, 1, 255}.
    switch (format) {
    case Img::PixelFormat::Red:
        rgba = {byte(0), 0, 0, 255};
        break;
    case Img::PixelFormat::Green:
        rgba = {0, byte(0), 0, 255};
        break;
    case Img::PixelFormat::Blue:
        rgba = {0, 0, byte(0), 255};
        break;
    case Img::PixelFormat::Alpha:
        rgba = {0, 0, 0, byte(0)};
        break;
    case Img::PixelFormat::Luminance:
        rgba = {byte(0), byte(0), byte(0), 255};
        break;
    case Img::PixelFormat::Intensity:
        rgba = {byte(0), byte(0), byte(0), byte(0)};
        break;
    case Img::PixelFormat::LuminanceAlpha:
        rgba = {byte(8), byte(8), byte(8), byte(0)};
        break;
    case Img::PixelFormat::RGB:
        rgba = {byte(16), byte(8), byte(0), 255};
        break;
    case Img::PixelFormat::BGR:
        rgba = {byte(0), byte(8), byte(16), 255};
        break;
    case Img::PixelFormat::RGBA:
        Img::splitRGBA(value, rgba[0], rgba[1], rgba[2], rgba[3]);
        break;
    case Img::PixelFormat::BGRA:
        rgba = {byte(8), byte(16), byte(24), byte(0)};
        break;
    default:
        return false;
    }
    return true;
}

BitmapExplosionEffect::Plan BitmapExplosionEffect::plan() const
{
    Plan plan;
    const Img::Image2D* image = Frame::findPicture(*this, "Texture");
    std::array<std::uint8_t, 4> probe{};
    // The format holds for the whole image, so pixel (0, 0) tells whether all of them can be read.
    // init relies on this when it ignores the result of readRGBA in its loop.
    if (!image || !readRGBA(*image, 0, 0, probe))
        return plan;
    plan.image = image;
    plan.stride = sampleStride(image->getWidth(), image->getHeight());
    // Rounded up to match init's loops, which start at pixel 0 and also take a last, partial step:
    // 1000 pixels at stride 3 give (1000 + 2) / 3 = 334 samples, at 0, 3, ... 999.
    plan.across = (image->getWidth() + plan.stride - 1) / plan.stride;
    plan.down = (image->getHeight() + plan.stride - 1) / plan.stride;
    return plan;
}

std::uint64_t BitmapExplosionEffect::Plan::bytes() const
{
    // The corners count for one run only, at most 4 x 8192 = 32768 of them, however many sprites
    // there are.
    return Core::ChargedArray<Particle>::bytesFor(sprites()) + Core::ChargedArray<SpriteVertex>::bytesFor(corners());
}

void BitmapExplosionEffect::init()
{
    // Whatever an earlier init built goes, also when this one stops early.
    m_particles.clear();
    m_vertices.clear();
    m_texture = Frame::findTexture(*this, "Texture");
    m_particleTexture = Frame::findTexture(*this, "Particle");
    initDrawMode();
    // Without a readable picture the textures are set but no particles exist, which draw takes as
    // nothing to show.
    const Plan built = plan();
    if (!built.image)
        return;
    // Both arrays are checked as one sum before either is reserved.
    Frame::checkRoom(*this, built.bytes());
    const Img::Image2D& image = *built.image;
    const std::int32_t width = image.getWidth();
    const std::int32_t height = image.getHeight();
    const std::int64_t stride = built.stride;
    const std::string what = chargeName();
    m_particles.reserve(built.sprites(), what);
    m_vertices.reserve(built.corners(), what);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Half a side, in units of the picture's width. For a width of 256 at stride 1 this is
    // 0.0078125, so a sprite is 0.015625 wide while its neighbours in the row are 0.00390625
    // apart: unscaled sprites overlap and leave no gaps. The height plays no part, which keeps the
    // sprites square.
    const float size = (1.0f / w) * 2.0f * static_cast<float>(stride);
    for (std::int64_t y = 0; y < height; y += stride)
        for (std::int64_t x = 0; x < width; x += stride) {
            std::array<std::uint8_t, 4> rgba{};
            readRGBA(image, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), rgba);
            Particle particle;
            // Pixel 0 lies at -0.5 and the last one a step short of 0.5: in a row of 4 pixels x is
            // -0.5, -0.25, 0 and 0.25.
            particle.home = Math::Vector3(Math::lerp(-0.5f, 0.5f, static_cast<float>(x) / w),
                                          Math::lerp(-0.5f, 0.5f, static_cast<float>(y) / h),
                                          -5.0f);
            particle.current = Math::Vector3(0.0f, 0.0f, 0.0f);
            particle.color = Math::Vector4(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f,
                                           rgba[3] / 255.0f);
            // Taken in two statements because C++ leaves the order of evaluating a call's
            // arguments open; this way x gets the first random value and y the second.
            const float r1 = Math::nextRandom();
            const float r2 = Math::nextRandom();
            const Math::Vector3 jitter(Math::lerp(-1.0f, 1.0f, r1), Math::lerp(-1.0f, 1.0f, r2),
                                       0.0f);
            particle.size = size;
            // The depth of -5 dominates the normalised home, so the outward pull is weak: (0.5, 0,
            // -5) gives about (0.1, 0, -0.995), and the jitter of up to 0.3 does much of the
            // spreading. The sprites mainly recede, by nearly 1 per unit of "Explode", and from a
            // little over 5 on they pass the far depth of 10 that draw sets.
            particle.velocity = particle.home.normalized() + jitter * 0.3f;
            m_particles.push_back(particle);
        }
}

std::int64_t BitmapExplosionEffect::sampleStride(std::int32_t width, std::int32_t height)
{
    // The side limit is the largest int32, so it is the number of pixels that counts, not a long
    // side. At stride 2 a 1024 x 1024 picture gives 512 x 512 sprites, exactly kMaxPixels.
    return Frame::fitGrid(height, width, std::numeric_limits<std::int32_t>::max(), kMaxPixels).stride;
}

std::uint64_t BitmapExplosionEffect::chargedBytes() const
{
    return plan().bytes();
}

void BitmapExplosionEffect::describeLowered(std::vector<std::string>& lowered) const
{
    const Plan planned = plan();
    if (!planned.image || planned.stride <= 1)
        return;
    lowered.push_back("the picture sampled at every " + Frame::ordinal(planned.stride) + " pixel (" +
                      std::to_string(planned.across) + " x " + std::to_string(planned.down) + " sprites)");
}

void BitmapExplosionEffect::release()
{
    m_particles.clear();
    m_vertices.clear();
    m_texture = nullptr;
    m_particleTexture = nullptr;
}

void BitmapExplosionEffect::drawParticles(float scaleX, float scaleY, float explode,
                                          const Math::Vector4& colour)
{
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // GL stores the matrix by columns, so these elements are its first two rows: the eye's x and y
    // axes as seen from the sprites' space. Corners offset along them face the viewer upright, so
    // "Angle" turns the arrangement of the sprites but not each sprite.
    const Math::Vector3 right(m[0], m[4], m[8]);
    const Math::Vector3 up(m[1], m[5], m[9]);
    const Math::Vector3 c0 = up - right;
    const Math::Vector3 c1 = -right - up;
    const Math::Vector3 c2 = right - up;
    const Math::Vector3 c3 = right + up;
    static const Math::Vector2 kCorners[4] = {
        Math::Vector2(0.0f, 0.0f), Math::Vector2(0.0f, 1.0f), Math::Vector2(1.0f, 1.0f), Math::Vector2(1.0f, 0.0f)};
    const Math::Vector3 offsets[4] = {c0, c1, c2, c3};
    // Also keeps the last line from passing on a colour that no particle has set.
    if (m_particles.empty())
        return;

    // Runs of particles through one buffer, a draw a run: the memory stays
    // small whatever the picture.
    m_vertices.resize(4 * std::min(kRun, m_particles.size()));
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    // With a vertex buffer bound, GL would read the pointers below as offsets into that buffer.
    Frame::unbindBuffers();
    // The entry point is null where the driver lacks multitexturing; there is just the one unit
    // then.
    if (glClientActiveTexture)
        glClientActiveTexture(GL_TEXTURE0);
    const auto* base = reinterpret_cast<const unsigned char*>(m_vertices.data());
    constexpr GLsizei kStride = sizeof(SpriteVertex);
    glVertexPointer(3, GL_FLOAT, kStride, base + offsetof(SpriteVertex, position));
    glTexCoordPointer(2, GL_FLOAT, kStride, base + offsetof(SpriteVertex, texCoord));
    glColorPointer(4, GL_FLOAT, kStride, base + offsetof(SpriteVertex, colour));
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // A normal array left enabled by earlier drawing would be read through its old pointer.
    glDisableClientState(GL_NORMAL_ARRAY);
    Math::Vector4 shade;
    // Each run overwrites the corners of the one before, which works because glDrawArrays has read
    // client arrays by the time it returns. 20000 particles go out as 8192, 8192 and 3616.
    for (std::size_t first = 0; first < m_particles.size(); first += kRun) {
        const std::size_t count = std::min(kRun, m_particles.size() - first);
        SpriteVertex* out = m_vertices.data();
        for (std::size_t i = first; i < first + count; ++i) {
            Particle& particle = m_particles[i];
            // The scale stretches the home position alone; flight distance and sprite size keep
            // their own units.
            particle.current = Math::Vector3(particle.home.x * scaleX, particle.home.y * scaleY,
                                             particle.home.z) +
                               particle.velocity * explode;
            shade = particle.color.multiply(colour);
            for (int k = 0; k < 4; ++k) {
                out->position = particle.current + offsets[k] * particle.size;
                out->texCoord = kCorners[k];
                out->colour = shade;
                ++out;
            }
        }
        glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(4 * count));
    }
    glPopClientAttrib();
    // What drawing the sprites one by one leaves as the current colour.
    glColor4fv(&shade.x);
}

void BitmapExplosionEffect::draw(Rend::Renderer& renderer, float t)
{
    // The picture's texture is required but never bound, since its pixels already gave the
    // colours.
    if (!m_texture || !m_particleTexture || m_particles.empty())
        return;
    const Math::Vector4 colour = Frame::readVector4(*this, "Color", t);
    if (colour.w <= 0.0f)
        return;
    const float scale = Frame::readFloat(*this, "Scale", t);
    if (scale <= 0.0f)
        return;
    const Math::Vector2 position = Frame::readVector2(*this, "Position", t);
    const float width = Frame::readFloat(*this, "Width", t);
    const float height = Frame::readFloat(*this, "Height", t);
    const float angle = Frame::readFloat(*this, "Angle", t);
    const float explode = Frame::readFloat(*this, "Explode", t);

    // GL_ENABLE_BIT does not cover the depth mask, which is why that is set back by hand at the
    // end.
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    // The unit square with the depths 1 to 10 in front of the eye.
    Frame::pushOrtho(0.0, 1.0, 1.0, 0.0, 1.0, 10.0);
    // Read from the last transform to the first, the sprites turn about the z axis through their
    // own middle and then move to "Position". The two depth shifts cancel out, as a turn about z
    // leaves depth alone. With y running downwards, the picture's row 0 comes out on top.
    glTranslatef(position.x, position.y, 0.0f);
    glTranslatef(0.0f, 0.0f, -5.0f);
    glRotatef(angle, 0.0f, 0.0f, 1.0f);
    glTranslatef(0.0f, 0.0f, 5.0f);

    const std::int32_t mode = getDrawMode();
    beginBlend(mode);
    Frame::bindTexture(renderer, m_particleTexture, Frame::Wrap::Repeat);
    const float scaleX = width * scale;
    const float scaleY = height * scale;
    drawPasses(mode, [&] { drawParticles(scaleX, scaleY, explode, colour); });
    renderer.unbindTexture(0, nullptr);
    endBlend(mode);
    Frame::popMatrices();
    glDepthMask(GL_TRUE);
    glPopAttrib();
}

std::vector<Need> BitmapExplosionEffect::needs() const
{
    // init reads the pixels of "Texture", while "Particle" is only bound for drawing.
    return {Need::picture("Texture"), Need::variable("Particle")};
}

}
