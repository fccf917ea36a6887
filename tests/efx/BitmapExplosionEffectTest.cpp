/*
 * Checks on the CPU side what BitmapExplosionEffect builds from a picture: how many particles, in
 * which order, and with which place, colour, size and velocity. Nothing is rendered here; the
 * tests put a texture named "picture" into the library, let make() build an effect from it and
 * read getParticles(). They share one random sequence with the effect, so make() seeds it just
 * before the build and a test seeds it again to replay the same numbers. Parameterised suites then
 * cover pictures that build nothing, sampling of large pictures, and pixel formats.
 */
#include "GeometryTestSupport.h"
#include "TestSupport.h"
#include "efx/geometry/BitmapExplosionEffect.h"
#include "img/Image.h"
#include "math/Random.h"
#include "math/Scalar.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using GeometryTest::addImageTexture;
using GeometryTest::setFloat;
using GeometryTest::setString;
using Particle = EFX::BitmapExplosionEffect::Particle;

class BitmapExplosion : public GeometryTest::Fixture {
protected:
    // The sprite texture first, so only the picture's init draws numbers.
    Core::Ref<EFX::BitmapExplosionEffect> make(const std::string& picture)
    {
        GeometryTest::addSolidTexture("sprite", 255, 255, 255, 255);
        Core::Ref<EFX::BitmapExplosionEffect> effect(new EFX::BitmapExplosionEffect);
        setString(*effect, "Particle", "sprite");
        // Seeding sits between the two setters so that the build set off by "Texture" starts at
        // the first number of the sequence. A test that seeds with 1 again can then replay exactly
        // what the build drew.
        Math::setRandomSeed(1);
        setString(*effect, "Texture", picture);
        return effect;
    }
};

// A 3 x 2 RGBA picture: particles row by row, each with the fields the header describes,
// two numbers of the shared sequence drawn per pixel in order.
TEST_F(BitmapExplosion, BuildsOneParticlePerPixelRowByRow)
{
    std::vector<std::uint8_t> bytes;
    // Red climbs by 10 and alpha falls by 1 from pixel to pixel, so a particle built from the
    // wrong pixel shows up: pixel 4 is (40, 51, 102, 251).
    for (int i = 0; i < 6; ++i)
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(10 * i), 51, 102,
                                   static_cast<std::uint8_t>(255 - i)});
    addImageTexture("picture", 3, 2, Img::PixelFormat::RGBA, bytes);
    const auto effect = make("picture");
    // Must be read before the sequence is seeded again below. If the build drew two numbers for
    // each of the 6 pixels, this is the 13th.
    const float drawnAfter = Math::nextRandom();

    Math::setRandomSeed(1);
    const auto& particles = effect->getParticles();
    ASSERT_EQ(particles.size(), 6u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const int i = y * 3 + x;
            const Particle& p = particles[static_cast<std::size_t>(i)];
            // Places run from -0.5 up to one pixel short of 0.5: x gives -0.5, -0.167 and 0.167
            // for the three columns, y gives -0.5 and 0 for the two rows.
            const Math::Vector3 home(static_cast<float>(x) / 3.0f - 0.5f,
                                     static_cast<float>(y) / 2.0f - 0.5f, -5.0f);
            EXPECT_EQ(p.home, home) << i;
            EXPECT_EQ(p.current, Math::Vector3(0.0f, 0.0f, 0.0f)) << i;
            EXPECT_EQ(p.color.x, static_cast<float>(10 * i) / 255.0f) << i;
            EXPECT_EQ(p.color.y, 51.0f / 255.0f) << i;
            EXPECT_EQ(p.color.z, 102.0f / 255.0f) << i;
            EXPECT_EQ(p.color.w, static_cast<float>(255 - i) / 255.0f) << i;
            // Two pixel widths, here 2/3. The width alone sets it, so the height of 2 plays no
            // part.
            EXPECT_EQ(p.size, (1.0f / 3.0f) * 2.0f) << i;
            // Two separate statements fix the order of the draws, since C++ leaves the evaluation
            // order of function arguments open. The first number goes to x, the second to y.
            const float r1 = Math::nextRandom();
            const float r2 = Math::nextRandom();
            // The direction from the origin to the particle's home, at length 1, plus a random
            // part scaled by 0.3 in x and y only. The comparison is exact, so a change in how the
            // effect rounds this sum can fail the test.
            const Math::Vector3 velocity =
                home.normalized() +
                Math::Vector3(Math::lerp(-1.0f, 1.0f, r1), Math::lerp(-1.0f, 1.0f, r2), 0.0f) *
                    0.3f;
            EXPECT_EQ(p.velocity, velocity) << i;
        }
    // The loop has replayed 12 numbers, so a match here means that the build drew neither more nor
    // fewer.
    EXPECT_EQ(drawnAfter, Math::nextRandom());
}

// Each init discards what the last built; release leaves nothing.
TEST_F(BitmapExplosion, InitRebuildsAndReleaseEmpties)
{
    addImageTexture("picture", 4, 4, Img::PixelFormat::RGBA, std::vector<std::uint8_t>(64, 200));
    const auto effect = make("picture");
    // Kept as a copy, because the rebuild replaces the particles and a reference into them could
    // dangle.
    const Math::Vector3 velocity = effect->getParticles()[5].velocity;
    // The sequence is not seeded again, so this build draws later numbers and its velocities
    // differ. A count of 16 rather than 32 shows that the old particles went.
    effect->init();
    ASSERT_EQ(effect->getParticles().size(), 16u);
    EXPECT_NE(effect->getParticles()[5].velocity, velocity);
    // A re-init variable rebuilds with new velocities too.
    const Math::Vector3 again = effect->getParticles()[5].velocity;
    setFloat(*effect, "Scale", 2.0f);
    ASSERT_EQ(effect->getParticles().size(), 16u);
    EXPECT_NE(effect->getParticles()[5].velocity, again);
    effect->release();
    EXPECT_TRUE(effect->getParticles().empty());
}

struct NothingCase {
    const char* name;
    // Puts "picture" into the library, or not.
    void (*add)();
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Failures then show the case's name instead of its raw bytes.
void PrintTo(const NothingCase& c, std::ostream* out)
{
    *out << c.name;
}

class BitmapExplosionBuildsNothing : public BitmapExplosion,
                                     public ::testing::WithParamInterface<NothingCase> {};

// Nothing built, and no number of the sequence drawn.
TEST_P(BitmapExplosionBuildsNothing, AndDrawsNoNumbers)
{
    GetParam().add();
    const auto effect = make("picture");
    // Equals the first number after seeding only if make() drew none.
    const float next = Math::nextRandom();
    Math::setRandomSeed(1);
    EXPECT_EQ(next, Math::nextRandom());
    EXPECT_TRUE(effect->getParticles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapExplosionBuildsNothing,
    ::testing::Values(
        NothingCase{"Missing", [] {}},
        NothingCase{"NotBuiltFromAnImage",
                    [] { GeometryTest::addSolidTexture("picture", 1, 2, 3, 4); }},
        NothingCase{"OneDimensional",
                    [] {
                        // Built by hand because addImageTexture takes a width and a height. The
                        // pixel format is one that the other tests read successfully, which leaves
                        // the single dimension as the difference.
                        Core::Ref<Img::Image1D> strip(new Img::Image1D);
                        strip->allocate(4, Img::PixelFormat::RGBA);
                        strip->setName("picture");
                        Core::Ref<Rend::TextureImage> texture(new Rend::TextureImage);
                        texture->setImage(strip);
                        Rend::TextureLibrary::instance()->add(texture);
                    }},
        NothingCase{"Compressed",
                    [] { addImageTexture("picture", 4, 4, Img::PixelFormat::DXT1, {}); }},
        NothingCase{"Empty", [] { addImageTexture("picture", 0, 4, Img::PixelFormat::RGBA, {}); }}),
    TestSupport::CaseName());

struct PictureCase {
    const char* name;
    int width;
    int height;
    // Every how many pixels a sprite is made.
    int stride;
};

void PrintTo(const PictureCase& c, std::ostream* out)
{
    *out << c.name;
}

class BitmapExplosionPictures : public BitmapExplosion, public ::testing::WithParamInterface<PictureCase> {};

// One sprite at each sampled pixel, row by row, with that pixel's colour,
// over the whole picture: the last row and column reach its far borders.
TEST_P(BitmapExplosionPictures, SampleTheWholePicture)
{
    const PictureCase& c = GetParam();
    std::vector<std::uint8_t> bytes;
    // Values stay within 0 to 250 and fit a byte. They step by 7 across and 3 down, modulo 251, so
    // a sample taken one pixel off has another colour: pixel (40, 0) holds 280 % 251 = 29.
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            bytes.push_back(static_cast<std::uint8_t>((x * 7 + y * 3) % 251));
    addImageTexture("picture", c.width, c.height, Img::PixelFormat::Luminance, bytes);
    const auto effect = make("picture");
    const auto& particles = effect->getParticles();
    // Rounded up, so that a last partial stride still counts its first pixel. The 1000 x 700
    // picture at stride 2 gives 500 x 350 = 175000 particles.
    const int across = (c.width + c.stride - 1) / c.stride;
    const int down = (c.height + c.stride - 1) / c.stride;
    ASSERT_EQ(particles.size(), std::size_t(across) * std::size_t(down));
    EXPECT_LE(particles.size(), static_cast<std::size_t>(EFX::BitmapExplosionEffect::kMaxPixels));
    const float w = static_cast<float>(c.width);
    const float h = static_cast<float>(c.height);
    for (int j = 0; j < down; ++j)
        for (int i = 0; i < across; ++i) {
            const Particle& p = particles[std::size_t(j) * std::size_t(across) + std::size_t(i)];
            const int x = i * c.stride;
            const int y = j * c.stride;
            // ASSERT stops at the first mismatch; a fault in the sampling could otherwise report
            // up to 262144 particles.
            ASSERT_EQ(p.home, Math::Vector3(Math::lerp(-0.5f, 0.5f, static_cast<float>(x) / w),
                                            Math::lerp(-0.5f, 0.5f, static_cast<float>(y) / h), -5.0f))
                << x << ", " << y;
            ASSERT_EQ(p.color.x, static_cast<float>((x * 7 + y * 3) % 251) / 255.0f) << x << ", " << y;
            // Size grows with the stride to cover the skipped pixels: 1000 wide at stride 2 gives
            // 0.004 instead of 0.002.
            ASSERT_EQ(p.size, (1.0f / w) * 2.0f * static_cast<float>(c.stride));
        }
    // The far corner's sprite stands within a stride of both far borders.
    const Particle& last = particles.back();
    // At 2048 wide and stride 4 the last sample is pixel 2044, which stands at 0.498, exactly
    // 4/2048 short of the border.
    EXPECT_GE(last.home.x, 0.5f - static_cast<float>(c.stride) / w);
    EXPECT_GE(last.home.y, 0.5f - static_cast<float>(c.stride) / h);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BitmapExplosionPictures,
                         ::testing::Values(PictureCase{"Ordinary256", 256, 256, 1},
                                           PictureCase{"Ordinary512", 512, 512, 1},
                                           PictureCase{"Wide", 1000, 700, 2},
                                           PictureCase{"Huge", 2048, 2048, 4}),
                         TestSupport::CaseName());

// One pixel as its bytes lie in memory, and the RGBA value that the particle's colour must come
// from.
struct FormatCase {
    const char* name;
    Img::PixelFormat format;
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 4> rgba;
};

void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.name;
}

class BitmapExplosionFormats : public BitmapExplosion,
                               public ::testing::WithParamInterface<FormatCase> {};

// Each pixel taken as RGBA by its format: a 3-byte pixel split as if it had
// four would give red 0 and blue as alpha.
TEST_P(BitmapExplosionFormats, ColourIsThePixelAsRGBA)
{
    const FormatCase& c = GetParam();
    addImageTexture("picture", 1, 1, c.format, c.bytes);
    const auto effect = make("picture");
    ASSERT_EQ(effect->getParticles().size(), 1u);
    const Math::Vector4 colour = effect->getParticles()[0].color;
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(colour[k], static_cast<float>(c.rgba[static_cast<std::size_t>(k)]) / 255.0f)
            << k;
}

// Bytes within a pixel differ, so swapped channels are caught. Formats without alpha expect 255,
// Intensity repeats its value in alpha, and single-channel formats leave the other colours at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapExplosionFormats,
    ::testing::Values(FormatCase{"RGBA", Img::PixelFormat::RGBA, {10, 20, 30, 40}, {10, 20, 30, 40}},
                      FormatCase{"RGB", Img::PixelFormat::RGB, {10, 20, 30}, {10, 20, 30, 255}},
                      FormatCase{"BGR", Img::PixelFormat::BGR, {10, 20, 30}, {30, 20, 10, 255}},
                      FormatCase{"BGRA", Img::PixelFormat::BGRA, {10, 20, 30, 40}, {30, 20, 10, 40}},
                      FormatCase{"Luminance", Img::PixelFormat::Luminance, {90}, {90, 90, 90, 255}},
                      FormatCase{"LuminanceAlpha", Img::PixelFormat::LuminanceAlpha, {90, 40},
                                 {90, 90, 90, 40}},
                      FormatCase{"Intensity", Img::PixelFormat::Intensity, {90}, {90, 90, 90, 90}},
                      FormatCase{"Red", Img::PixelFormat::Red, {90}, {90, 0, 0, 255}},
                      FormatCase{"Green", Img::PixelFormat::Green, {90}, {0, 90, 0, 255}},
                      FormatCase{"Blue", Img::PixelFormat::Blue, {90}, {0, 0, 90, 255}},
                      FormatCase{"Alpha", Img::PixelFormat::Alpha, {90}, {0, 0, 0, 90}}),
    TestSupport::CaseName());

}
