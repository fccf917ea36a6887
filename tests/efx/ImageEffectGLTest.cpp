#include "EffectGLSupport.h"
#include "GLTestEnv.h"
#include "PlacementGeometry.h"
#include "TestRenderer.h"
#include "TestSupport.h"
#include "params/Variable.h"
#include "efx/image/ImageEffect.h"
#include "img/Image.h"
#include "rend/TextureImage.h"
#include "rend/TextureLibrary.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using EffectGL::Box;
using EffectGL::Framebuffer;
using EffectGL::Pixel;

// Four texels, one per quadrant, each of its own colour: top left (the first
// row of the image, t = 0) red, top right green, bottom left blue, bottom
// right yellow. Shown with nearest filtering, every quadrant of a drawing is
// one colour, so mirroring and turning show.
constexpr std::array<Pixel, 4> kTexels = {{
    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255},
}};

Core::Ref<Rend::TextureImage> quadrants()
{
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[16]);
    for (std::size_t i = 0; i < 16; ++i)
        data[i] = kTexels[i / 4][i % 4];
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    image->adopt(2, 2, Img::PixelFormat::RGBA, std::move(data), 16);
    image->setName("quadrants");
    Core::Ref<Rend::TextureImage> texture(new Rend::TextureImage);
    texture->setFilter(0);
    texture->setImage(image);
    return texture;
}

constexpr Pixel kBlack = {0, 0, 0, 255};

// A point of the virtual screen and the texel that must show there.
struct Probe {
    float x;
    float y;
    std::size_t texel;
};

// The rectangle in virtual-screen units, left, top, right, bottom.
struct VirtualBox {
    float left;
    float top;
    float right;
    float bottom;
};

struct PlacementCase {
    const char* name;
    std::function<void(EFX::ImageEffect&)> set;
    VirtualBox covered;
    std::vector<Probe> probes;
};

struct TargetSize {
    int width;
    int height;
};

// Edges at whole pixels on both targets, except Width 321's half units,
// which fall between pixel centres: 1280 shows them as whole pixels.
const TargetSize kSizes[] = {{1280, 960}, {160, 360}};

template <class V, class T>
void setVariable(EFX::ImageEffect& effect, const char* name, const T& value)
{
    dynamic_cast<V&>(*effect.find(name)).setValue(value);
}

void setVector(EFX::ImageEffect& effect, const char* name, float x, float y)
{
    setVariable<Core::Vector2Variable>(effect, name, Math::Vector2(x, y));
}

// The default quadrants: red top left, green top right, blue bottom left,
// yellow bottom right.
const std::vector<Probe> kUpright = {{240, 180, 0}, {400, 180, 1}, {240, 300, 2}, {400, 300, 3}};

const PlacementCase kPlacements[] = {
    {"Default", nullptr, {160, 120, 480, 360}, kUpright},
    {"PositionZeroIsTheTopLeftCorner",
     [](EFX::ImageEffect& e) { setVector(e, "Position", 0, 0); },
     {0, 0, 160, 120},
     {{40, 30, 3}}},
    // Clockwise on the y-down screen: the top left quadrant goes to the top right.
    {"Angle90AboutTheCentre",
     [](EFX::ImageEffect& e) { setVariable<Core::FloatVariable>(e, "Angle", 90.0f); },
     {200, 80, 440, 400},
     {{380, 160, 0}, {380, 320, 1}, {260, 160, 2}, {260, 320, 3}}},
    // About the bottom right corner (480, 360): off the right edge in part.
    {"Angle90AboutTheBottomRightCorner",
     [](EFX::ImageEffect& e) {
         setVariable<Core::FloatVariable>(e, "Angle", 90.0f);
         setVector(e, "PivotPoint", 160, 120);
     },
     {480, 40, 720, 360},
     {{620, 120, 0}, {540, 300, 3}}},
    {"ScaleMinusOneMirrorsAcross",
     [](EFX::ImageEffect& e) { setVector(e, "Scale", -1, 1); },
     {160, 120, 480, 360},
     {{240, 180, 1}, {400, 180, 0}, {240, 300, 3}, {400, 300, 2}}},
    {"ScaleAboutThePivot",
     [](EFX::ImageEffect& e) {
         setVector(e, "Scale", 0.5f, 0.5f);
         setVector(e, "PivotPoint", -160, -120);
     },
     {160, 120, 320, 240},
     {{200, 140, 0}, {280, 220, 3}}},
    {"Width321HasHalfUnitCorners",
     [](EFX::ImageEffect& e) { setVariable<Core::IntegerVariable>(e, "Width", 321); },
     {159.5f, 120, 480.5f, 360},
     kUpright},
    {"Height81",
     [](EFX::ImageEffect& e) { setVariable<Core::IntegerVariable>(e, "Height", 81); },
     {160, 199.5f, 480, 280.5f},
     {}},
};

struct ImageCase {
    std::string name;
    const PlacementCase* placement;
    TargetSize size;
};

std::vector<ImageCase> imageCases()
{
    std::vector<ImageCase> cases;
    for (const PlacementCase& placement : kPlacements)
        for (const TargetSize& size : kSizes)
            cases.push_back({std::string(placement.name) + "_" + std::to_string(size.width) + "x" +
                                 std::to_string(size.height),
                             &placement, size});
    return cases;
}

void PrintTo(const ImageCase& c, std::ostream* out)
{
    *out << c.name;
}

// The pixels whose centres lie inside the virtual box on a target, clipped to it.
Box pixelBox(const VirtualBox& v, const TargetSize& size)
{
    const float sx = static_cast<float>(size.width) / 640.0f;
    const float sy = static_cast<float>(size.height) / 480.0f;
    const auto first = [](float edge) { return static_cast<int>(std::ceil(edge - 0.5f)); };
    Box box{first(v.left * sx), first(v.top * sy), first(v.right * sx), first(v.bottom * sy)};
    box.left = std::max(box.left, 0);
    box.top = std::max(box.top, 0);
    box.right = std::min(box.right, size.width);
    box.bottom = std::min(box.bottom, size.height);
    return box;
}

class ImageEffectGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_renderer.reset(new GLTest::TestRenderer);
        Rend::TextureLibrary::instance()->add(m_quadrants);
        Rend::TextureLibrary::instance()->add(m_white);
        m_effect = Core::Ref<EFX::ImageEffect>(new EFX::ImageEffect);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_DITHER);
    }
    void TearDown() override
    {
        m_effect.reset();
        Rend::TextureLibrary::destroy();
        m_white.reset();
        m_quadrants.reset();
        m_renderer.reset();
        glEnable(GL_DITHER);
        GLTest::checkError("image effect test");
    }

    void useTexture(const std::string& name)
    {
        dynamic_cast<Core::StringVariable&>(*m_effect->find("Texture")).setValue(name);
    }

    std::unique_ptr<GLTest::TestRenderer> m_renderer;
    Core::Ref<Rend::TextureImage> m_quadrants = quadrants();
    Core::Ref<GLTest::SolidTexture> m_white{new GLTest::SolidTexture("white", {255, 255, 255, 255})};
    Core::Ref<EFX::ImageEffect> m_effect;
};

class ImageEffectGLPlacement : public ImageEffectGL, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(ImageEffectGLPlacement, CoversItsRectangleOfTheVirtualScreen)
{
    const ImageCase& c = GetParam();
    useTexture("quadrants");
    if (c.placement->set)
        c.placement->set(*m_effect);
    m_effect->initTree();
    ASSERT_TRUE(m_effect->getTexture());

    Framebuffer target(c.size.width, c.size.height);
    target.clear(0, 0, 0, 1);
    m_effect->render(*m_renderer, 0.0f);
    target.savePicture("ImageEffect_" + c.name);
    EXPECT_EQ(target.litBox(kBlack), pixelBox(c.placement->covered, c.size));
    const float sx = static_cast<float>(c.size.width) / 640.0f;
    const float sy = static_cast<float>(c.size.height) / 480.0f;
    for (const Probe& probe : c.placement->probes)
        EXPECT_EQ(target.at(static_cast<int>(probe.x * sx), static_cast<int>(probe.y * sy)),
                  kTexels[probe.texel])
            << "at (" << probe.x << ", " << probe.y << ")";
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageEffectGLPlacement, ::testing::ValuesIn(imageCases()),
                         TestSupport::CaseName());

TEST_F(ImageEffectGL, MissingTextureDrawsThePlainRectangleInColor)
{
    useTexture("no such texture");
    dynamic_cast<Core::Vector4Variable&>(*m_effect->find("Color")).setValue(Math::Vector4(0, 1, 0, 1));
    m_effect->initTree();
    EXPECT_FALSE(m_effect->getTexture());

    Framebuffer target(640, 480);
    target.clear(0, 0, 0, 1);
    m_effect->render(*m_renderer, 0.0f);
    EXPECT_EQ(target.litBox(kBlack), (Box{160, 120, 480, 360}));
    const Pixel green = {0, 255, 0, 255};
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{160, 120}, {479, 120}, {160, 359}, {479, 359}})
        EXPECT_EQ(target.at(x, y), green) << x << ", " << y;
}

// The colour multiplies the texture, and a two-pass mode draws twice with
// the blend change between: screen of grey on grey is 0.75, where one draw
// of either pass would give 0.25 or 1.
TEST_F(ImageEffectGL, ColourModulatesAndTwoPassModesDrawTwice)
{
    useTexture("white");
    dynamic_cast<Core::Vector4Variable&>(*m_effect->find("Color"))
        .setValue(Math::Vector4(0.5f, 0.5f, 0.5f, 1.0f));
    dynamic_cast<Core::EnumVariable&>(*m_effect->find("DrawMode")).selectByName("screen");
    m_effect->initTree();
    ASSERT_EQ(m_effect->getDrawMode(), 6);

    Framebuffer target(64, 48);
    target.clear(0.5f, 0.5f, 0.5f, 1.0f);
    m_effect->render(*m_renderer, 0.0f);
    const Pixel middle = target.at(32, 24);
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(middle[c], 191, 2) << "channel " << c;
    EXPECT_EQ(m_white->getBindCount(), 1);
    EXPECT_EQ(m_white->getUnbindCount(), 1);
}

// Angle with unequal x and y Scale, where the order of the two shows: the
// rectangle's own axes are scaled, then turned, about the pivot. Sizes in
// virtual units, the pivot relative to the rectangle's centre.
struct TurnedRow {
    const char* name;
    float angle;
    float scaleX;
    float scaleY;
    float pivotX;
    float pivotY;
    int width;
    int height;
};

const TurnedRow kTurnedRows[] = {
    {"Angle30Scale2By05", 30, 2, 0.5f, 0, 0, 320, 240},
    {"Angle90Scale2By05", 90, 2, 0.5f, 0, 0, 160, 120},
    {"AngleMinus45Scale05By2", -45, 0.5f, 2, 0, 0, 160, 120},
    // About the bottom right corner, which stays at (400, 300).
    {"Angle30Scale2By05AboutTheBottomRightCorner", 30, 2, 0.5f, 80, 60, 160, 120},
};

struct TurnedCase {
    std::string name;
    const TurnedRow* row;
    TargetSize size;
};

void PrintTo(const TurnedCase& c, std::ostream* out)
{
    const TurnedRow& r = *c.row;
    TestSupport::describe(out, c.name, "angle", r.angle, "scale x", r.scaleX, "scale y", r.scaleY, "pivot x",
                          r.pivotX, "pivot y", r.pivotY, "width", r.width, "height", r.height);
}

std::vector<TurnedCase> turnedCases()
{
    std::vector<TurnedCase> cases;
    for (const TurnedRow& row : kTurnedRows)
        for (const TargetSize& size : kSizes)
            cases.push_back({std::string(row.name) + "_" + std::to_string(size.width) + "x" +
                                 std::to_string(size.height),
                             &row, size});
    return cases;
}

// Pixels nearer than this to an edge of a quadrant are not judged.
constexpr double kEdgeMargin = 3.0;
constexpr int kBackground = 4;

// What a placement of the row puts at each pixel centre of the target: the
// texel of the quadrant it lies well inside, or the background well outside
// the rectangle.
PlacementGeometry::Expectation expectedQuadrants(const TurnedRow& row, const TargetSize& size,
                                                 PlacementGeometry::Order order)
{
    using PlacementGeometry::Point;
    const PlacementGeometry::Affine toPixels =
        PlacementGeometry::virtualToPixels(size.width, size.height)
            .after(PlacementGeometry::placement({320, 240}, {row.pivotX, row.pivotY}, {row.scaleX, row.scaleY},
                                                row.angle, order));
    const auto corners = [&](double left, double top, double right, double bottom) {
        return std::vector<Point>{toPixels.apply({left, top}), toPixels.apply({left, bottom}),
                                  toPixels.apply({right, bottom}), toPixels.apply({right, top})};
    };
    const double hw = row.width / 2.0;
    const double hh = row.height / 2.0;
    // In texel order: top left, top right, bottom left, bottom right of the
    // picture's own frame.
    const std::vector<PlacementGeometry::Convex> quadrants = {
        PlacementGeometry::Convex(corners(-hw, -hh, 0, 0)), PlacementGeometry::Convex(corners(0, -hh, hw, 0)),
        PlacementGeometry::Convex(corners(-hw, 0, 0, hh)), PlacementGeometry::Convex(corners(0, 0, hw, hh))};
    const PlacementGeometry::Convex whole(corners(-hw, -hh, hw, hh));
    return [=](const Point& centre) -> std::optional<int> {
        for (std::size_t k = 0; k < quadrants.size(); ++k)
            if (quadrants[k].depth(centre) >= kEdgeMargin)
                return static_cast<int>(k);
        if (whole.depth(centre) <= -kEdgeMargin)
            return kBackground;
        return std::nullopt;
    };
}

class ImageEffectGLTurnedAndScaled : public ImageEffectGL, public ::testing::WithParamInterface<TurnedCase> {};

TEST_P(ImageEffectGLTurnedAndScaled, ScalesThePicturesOwnAxesThenTurns)
{
    const TurnedCase& c = GetParam();
    const TurnedRow& row = *c.row;
    useTexture("quadrants");
    setVariable<Core::FloatVariable>(*m_effect, "Angle", row.angle);
    setVector(*m_effect, "Scale", row.scaleX, row.scaleY);
    setVector(*m_effect, "PivotPoint", row.pivotX, row.pivotY);
    setVariable<Core::IntegerVariable>(*m_effect, "Width", row.width);
    setVariable<Core::IntegerVariable>(*m_effect, "Height", row.height);
    m_effect->initTree();
    ASSERT_TRUE(m_effect->getTexture());

    Framebuffer target(c.size.width, c.size.height);
    target.clear(0, 0, 0, 1);
    m_effect->render(*m_renderer, 0.0f);
    target.savePicture("ImageEffect_TurnedAndScaled_" + c.name);

    const int step = PlacementGeometry::gridStep(c.size.width, c.size.height);
    const auto expect = [&](PlacementGeometry::Order order) {
        return PlacementGeometry::expectOverGrid(c.size.width, c.size.height, step,
                                                 expectedQuadrants(row, c.size, order));
    };
    const PlacementGeometry::ExpectedGrid right = expect(PlacementGeometry::Order::ScaleThenTurn);
    for (PlacementGeometry::Order wrong : PlacementGeometry::kWrongOrders)
        EXPECT_GE(PlacementGeometry::countDifferences(right, expect(wrong)), 50)
            << "too few pixels tell the drawing from one with " << PlacementGeometry::orderName(wrong);
    const PlacementGeometry::GridResult result = PlacementGeometry::compareGrid(
        target.read(), right,
        [](int expected, const Pixel& p) { return p == (expected == kBackground ? kBlack : kTexels[expected]); },
        [](int expected) {
            static const char* const names[] = {"red", "green", "blue", "yellow", "the background"};
            return std::string(names[expected]);
        });
    EXPECT_GT(result.checked, 0);
    EXPECT_EQ(result.wrong, 0) << "of " << result.checked << " pixels judged:" << result.firstWrong;
}

INSTANTIATE_TEST_SUITE_P(Rows, ImageEffectGLTurnedAndScaled, ::testing::ValuesIn(turnedCases()),
                         TestSupport::CaseName());

struct StateCase {
    const char* name;
    const char* texture;
    bool before;
};

void PrintTo(const StateCase& c, std::ostream* out)
{
    *out << c.name;
}

const StateCase kStateCases[] = {
    {"TexturedFromAllOff", "quadrants", false},
    {"TexturedFromAllOn", "quadrants", true},
    {"UntexturedFromAllOff", "", false},
    {"UntexturedFromAllOn", "", true},
};

class ImageEffectGLState : public ImageEffectGL, public ::testing::WithParamInterface<StateCase> {};

// Lighting off, depth test and writes on and culling on whatever came
// before; the matrices and the texture unit as they were; blending reset.
TEST_P(ImageEffectGLState, LeavesTheStateTheRendererExpects)
{
    const StateCase& c = GetParam();
    useTexture(c.texture);
    m_effect->initTree();
    // Not what the effect wants: it must set its own wrap modes.
    m_quadrants->bind();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    m_quadrants->unbind();
    glBindTexture(GL_TEXTURE_2D, 0);
    Framebuffer target(64, 48);
    target.clear(0, 0, 0, 1);
    for (GLenum e : {GL_LIGHTING, GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND})
        EffectGL::setEnabled(e, c.before);
    glDepthMask(c.before ? GL_TRUE : GL_FALSE);
    EffectGL::loadMarkerMatrices();
    const EffectGL::StateSnapshot before = EffectGL::StateSnapshot::take();

    m_effect->render(*m_renderer, 0.0f);

    const EffectGL::StateSnapshot after = EffectGL::StateSnapshot::take();
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(after.depthMask, GL_TRUE);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(after.blend, (std::array<GLint, 5>{GL_ONE, GL_ZERO, GL_ONE, GL_ZERO, GL_FUNC_ADD}));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(after.matrixMode, GL_MODELVIEW);
    EXPECT_EQ(after.projection, before.projection);
    EXPECT_EQ(after.modelview, before.modelview);
    EXPECT_EQ(after.stackDepths, before.stackDepths);
    EXPECT_EQ(after.activeTexture, GL_TEXTURE0);
    EXPECT_FALSE(m_renderer->getBoundTexture(0));
    if (m_effect->getTexture()) {
        m_effect->getTexture()->bind();
        GLint wrap[2] = {};
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap[0]);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap[1]);
        EXPECT_EQ(wrap[0], GL_REPEAT);
        EXPECT_EQ(wrap[1], GL_REPEAT);
        m_effect->getTexture()->unbind();
        GLint environment = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &environment);
        EXPECT_EQ(environment, GL_MODULATE);
    }
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
}

INSTANTIATE_TEST_SUITE_P(Before, ImageEffectGLState, ::testing::ValuesIn(kStateCases), TestSupport::CaseName());

// A texture name or drawing mode set later reaches the effect at once.
TEST_F(ImageEffectGL, TextureAndDrawModeChangesReinitialise)
{
    m_effect->initTree();
    EXPECT_FALSE(m_effect->getTexture());
    useTexture("white");
    EXPECT_EQ(m_effect->getTexture().get(), m_white.get());
    dynamic_cast<Core::EnumVariable&>(*m_effect->find("DrawMode")).selectByName("additive");
    EXPECT_EQ(m_effect->getDrawMode(), 9);
    EXPECT_EQ(m_effect->getTexture().get(), m_white.get());
    m_effect->release();
    EXPECT_FALSE(m_effect->getTexture());
}

}
