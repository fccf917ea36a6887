// The blocks drawn from one vertex array show the picture that drawing each
// block on its own does: a matrix of its own, a quad, then its outline.
#include "GeometryGLFixture.h"
#include "ImageFixtures.h"
#include "TestSupport.h"
#include "efx/geometry/BlocksEffect.h"
#include "efx/geometry/Frame.h"
#include "rend/TextureLibrary.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

using GeometryTest::setFloat;
using GeometryTest::setString;

// Closure scales both how far a block moves out from the centre and how far it turns, so 0 leaves
// the blocks in place. An outline width of 0.5 or less draws no outline.
struct BlocksCase {
    const char* name;
    std::int32_t rows;
    std::int32_t cols;
    float closure;
    float outline;
    const char* drawMode;
    float alpha;
};

void PrintTo(const BlocksCase& c, std::ostream* out)
{
    *out << c.name;
}

class BlocksDrawGL : public GeometryTest::GLFixture, public ::testing::WithParamInterface<BlocksCase> {
protected:
    // The base sets itself up before the texture is added. Both drawings find it by the name grid:
    // the effect through its Texture variable, the reference through the library.
    void SetUp() override
    {
        GLFixture::SetUp();
        GeometryTest::addGridTexture("grid");
    }

    // Each block as a matrix, a quad and an outline of its own, in list
    // order, inside the state the effect's draw sets.
    void drawEachBlock(const EFX::BlocksEffect& effect, const BlocksCase& c)
    {
        const std::int32_t mode = effect.getDrawMode();
        const float width = c.outline > 0.0f ? c.outline : 0.0f;
        EFX::Frame::OverlayOptions options;
        options.disableCulling = true;
        EFX::Frame::beginOverlay(renderer(), Rend::TextureLibrary::instance()->find("grid"), options);
        EFX::Node::beginBlend(mode);
        // GL rejects a line width of 0 with an error, so the width is set only when it is
        // positive.
        if (width > 0.0f)
            glLineWidth(width);
        glEnable(GL_LINE_SMOOTH);
        const Math::Vector2 centre(0.5f, 0.5f);
        const float hw = effect.getHalfWidth();
        const float hh = effect.getHalfHeight();
        const auto drawBlocks = [&] {
            for (const EFX::BlocksEffect::Block& block : effect.getBlocks()) {
                Math::Vector2 away = block.center - centre;
                away.normalize();
                // Because away has length 1, a block's travel does not depend on how far out it
                // started: closure 0.1 and distance 1 move it by 0.1.
                const Math::Vector2 place = block.center + away * block.distance * c.closure;
                const auto corners = [&] {
                    // The corners must keep the order of texCoords: right low, left low, left
                    // high, right high. Corner 0, for one, pairs the x of +hw with the block's
                    // right texture edge.
                    const float xs[] = {hw, -hw, -hw, hw};
                    const float ys[] = {-hh, -hh, hh, hh};
                    for (int k = 0; k < 4; ++k) {
                        glTexCoord2fv(&block.texCoords[static_cast<std::size_t>(k)].x);
                        glVertex2f(xs[k], ys[k]);
                    }
                };
                glPushMatrix();
                // GL applies the later matrix to the vertices first: the corners turn about the
                // block's own middle and then move to place. The other order would swing the block
                // about the origin.
                glTranslatef(place.x, place.y, 0.0f);
                glRotatef(block.angle * c.closure, 0.0f, 0.0f, 1.0f);
                glBegin(GL_QUADS);
                glColor4f(1.0f, 1.0f, 1.0f, c.alpha);
                corners();
                glEnd();
                if (width > 0.5f) {
                    glBegin(GL_LINE_LOOP);
                    glColor4f(1.0f, 1.0f, 1.0f, c.alpha);
                    corners();
                    glEnd();
                }
                glPopMatrix();
            }
        };
        if (EFX::Node::needsSecondPass(mode)) {
            EFX::Node::beginFirstPass(mode);
            drawBlocks();
            EFX::Node::beginSecondPass(mode);
        }
        drawBlocks();
        glLineWidth(1.0f);
        glDisable(GL_LINE_SMOOTH);
        EFX::Node::endBlend(mode);
        EFX::Frame::endOverlay(renderer());
    }
};

void save(const std::vector<std::uint8_t>& rgba, const std::string& name)
{
    const char* dir = std::getenv("TAVRO_TEST_PICTURES");
    if (!dir)
        return;
    ImageFixtures::PngPicture picture;
    picture.width = GeometryTest::kSide;
    picture.height = GeometryTest::kSide;
    picture.colourType = PNG_COLOR_TYPE_RGBA;
    // Read bottom row first.
    for (int row = GeometryTest::kSide - 1; row >= 0; --row) {
        // A row is kSide * 4 bytes, and the last one in memory is the top of the picture, so it
        // goes into the PNG first.
        const auto first = rgba.begin() + static_cast<std::ptrdiff_t>(row) * GeometryTest::kSide * 4;
        picture.pixels.insert(picture.pixels.end(), first, first + GeometryTest::kSide * 4);
    }
    TestSupport::writeFile(std::string(dir) + "/" + name + ".png", ImageFixtures::writePng(picture));
}

TEST_P(BlocksDrawGL, ShowTheSamePictureAsEachBlockOnItsOwn)
{
    const BlocksCase& c = GetParam();
    Core::Ref<EFX::BlocksEffect> effect(new EFX::BlocksEffect);
    effect->setTimeRange(EFX::TimeRange(0.0f, 4.0f));
    setString(*effect, "Texture", "grid");
    GeometryTest::selectItem(*effect, "DrawMode", c.drawMode);
    GeometryTest::setInteger(*effect, "Rows", c.rows);
    GeometryTest::setInteger(*effect, "Cols", c.cols);
    setFloat(*effect, "Closure", c.closure);
    setFloat(*effect, "Outline", c.outline);
    GeometryTest::setVector4(*effect, "Color", 1.0f, 1.0f, 1.0f, c.alpha);
    effect->init();

    clear(0.0f, 0.0f, 0.0f, 0.0f);
    effect->render(renderer(), 1.0f);
    const std::vector<std::uint8_t> drawn = picture();
    clear(0.0f, 0.0f, 0.0f, 0.0f);
    // The reference takes its blocks, half sizes and mode from the effect, so both pictures share
    // one random scatter and only the drawing is compared, not the layout.
    drawEachBlock(*effect, c);
    const std::vector<std::uint8_t> reference = picture();
    GLTest::checkError("blocks");
    save(drawn, std::string("blocks-") + c.name);
    save(reference, std::string("blocks-") + c.name + "-each");

    // The corners are turned on the CPU, not by GL's matrix: a few edge
    // pixels may round the other way.
    int covered = 0;
    int differ = 0;
    for (std::size_t i = 0; i < drawn.size(); i += 4) {
        // Alpha was cleared to 0, so a nonzero value marks a pixel the reference drew. Without the
        // floor of 1000 two empty pictures would pass.
        covered += reference[i + 3] != 0;
        int most = 0;
        for (std::size_t k = 0; k < 4; ++k)
            most = std::max(most, std::abs(int(drawn[i + k]) - int(reference[i + k])));
        // A pixel counts once, by its worst channel: differences of 0, 1, 3 and 0 give most = 3
        // and add one.
        differ += most > 2;
    }
    EXPECT_GT(covered, 1000);
    EXPECT_LE(differ, 16) << "of " << drawn.size() / 4 << " pixels";
}

// Intact has closure 0 and so no movement or turn. NoOutline sits exactly on the 0.5 limit, and 7
// rows by 5 columns give blocks whose width and height differ.
const BlocksCase kCases[] = {
    {"Intact", 16, 16, 0.0f, 2.0f, "src over", 1.0f},
    {"DefaultsOutlined", 16, 16, 0.1f, 2.0f, "src over", 1.0f},
    {"ScatteredTranslucent", 7, 5, 0.6f, 3.0f, "src over", 0.6f},
    {"NoOutline", 32, 24, 0.3f, 0.5f, "src over", 1.0f},
    {"TwoPasses", 16, 16, 0.2f, 2.0f, "screen", 0.8f},
};

INSTANTIATE_TEST_SUITE_P(Blocks, BlocksDrawGL, ::testing::ValuesIn(kCases), TestSupport::CaseName());

}
