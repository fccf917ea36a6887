// The box blur and the show's GLSL blur on destinations that are not
// square: each pass steps by one texel of its own axis, so a line spreads
// as far down as a line across it spreads sideways.
#include "PostEffectGLSupport.h"
#include "efx/image/BoxBlurEffects.h"
#include "efx/image/GLSLBlurEffects.h"
#include "rend/InternalTexture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using PostTest::Pixel;

// The source's lit column and row, counted from its left and top edges.
constexpr int kLine = 12;
// The profiles read across both lines: texels 0 to kSpan - 1 from the edge.
constexpr int kSpan = 25;

enum class BlurKind { Box, GLSL };

struct BlurAxesCase {
    const char* name;
    BlurKind kind;
    int width;
    int height;
};

void PrintTo(const BlurAxesCase& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "width", c.width, "height", c.height);
}

// What a white line of the source leaves at each texel from the edge, by
// hand. Box, Radius 8, nearest texels: near an edge a pass i reads its
// second sample round(i / 2) texels further in (pass 1 reads the same
// texel), so passes 2, 4 and 8 halve the line into the 8 texels from
// 7 nearer the edge to the line, 255 / 8 each. GLSL: the show's 9 taps at
// 0, +-1.3846 and +-3.2308 texels fall, nearest, on texels 0, +-1 and +-3,
// weighted 0.2270, 0.3162 and 0.0703.
std::vector<int> expectedProfile(BlurKind kind)
{
    std::vector<int> profile(kSpan, 0);
    if (kind == BlurKind::Box) {
        for (int k = kLine - 7; k <= kLine; ++k)
            profile[static_cast<std::size_t>(k)] = 32;
        return profile;
    }
    const int weights[] = {58, 81, 0, 18};
    for (int d = 0; d <= 3; ++d) {
        profile[static_cast<std::size_t>(kLine - d)] = weights[d];
        profile[static_cast<std::size_t>(kLine + d)] = weights[d];
    }
    return profile;
}

std::string showBlurProgram()
{
    std::ifstream in(std::string(TAVRO_TEST_DATA_DIR) + "/../../../show/glsl/blur.glsl", std::ios::binary);
    if (!in)
        throw std::runtime_error("no show program blur.glsl");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string listed(const std::vector<int>& values)
{
    std::string text;
    for (int v : values)
        text += std::to_string(v) + " ";
    return text;
}

::testing::AssertionResult profileNear(const std::vector<int>& actual, const std::vector<int>& expected)
{
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (actual[i] > expected[i] + 2 || actual[i] < expected[i] - 2)
            return ::testing::AssertionFailure() << listed(actual) << "is not " << listed(expected);
    return ::testing::AssertionSuccess();
}

class BlurAxesGL : public PostTest::Fixture, public ::testing::WithParamInterface<BlurAxesCase> {};

// A white column and row kLine texels from the left and top edges; the
// blurred destination as it shows, the right way up: the column's red
// across the middle row, and the row's down the middle column.
TEST_P(BlurAxesGL, ALineSpreadsAsFarDownAsAcross)
{
    const BlurAxesCase& c = GetParam();
    addTexture("source", c.width, c.height, PostTest::makePixels(c.width, c.height, [](int x, int y) {
                   const std::uint8_t v = x == kLine || y == kLine ? 255 : 0;
                   return Pixel{v, v, v, 255};
               }));
    Core::Ref<Rend::InternalTexture> destination(new Rend::InternalTexture);
    destination->setName("blurred");
    destination->setSize(c.width, c.height, 8);
    destination->setFilter(0);
    Rend::TextureLibrary::instance()->add(destination);
    Core::Ref<EFX::Effect> effect;
    if (c.kind == BlurKind::Box) {
        effect = new EFX::BoxBlurEffect;
    } else {
        PostTest::addProgram(renderer(), "blur.glsl", showBlurProgram());
        effect = new EFX::BlurEffect;
    }
    PostTest::setString(*effect, "Source", "source");
    PostTest::setString(*effect, "Destination", "blurred");

    PostTest::Canvas canvas(renderer(), 640, 480);
    canvas.clear(0.0f, 0.0f, 0.0f, 1.0f);
    effect->draw(renderer(), 0.0f);
    const std::vector<Pixel> texels = PostTest::readTexture(*destination, c.width, c.height);
    const auto shown = [&](int x, int y) {
        return int(texels[static_cast<std::size_t>((c.height - 1 - y) * c.width + x)][0]);
    };
    std::vector<int> across, down;
    for (int k = 0; k < kSpan; ++k) {
        across.push_back(shown(k, c.height / 2));
        down.push_back(shown(c.width / 2, k));
    }
    const std::vector<int> expected = expectedProfile(c.kind);
    EXPECT_TRUE(profileNear(across, expected)) << "across";
    EXPECT_TRUE(profileNear(down, expected)) << "down";
}

INSTANTIATE_TEST_SUITE_P(Destinations, BlurAxesGL,
                         ::testing::Values(BlurAxesCase{"Box640x480", BlurKind::Box, 640, 480},
                                           BlurAxesCase{"Box512x256", BlurKind::Box, 512, 256},
                                           BlurAxesCase{"GLSL640x480", BlurKind::GLSL, 640, 480},
                                           BlurAxesCase{"GLSL512x256", BlurKind::GLSL, 512, 256}),
                         TestSupport::CaseName());

}
