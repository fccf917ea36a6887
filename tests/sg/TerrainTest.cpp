/*
 * Builds terrains from height images and checks the vertex grid, the patches, their levels of
 * detail, the triangles and the LightWave export. Patch size and scale are set before build(),
 * which makes vertices and patches but no triangles; updateLevels() then gives each patch a level
 * from frustum and eye, and buildIndices() turns the levels into triangles, which saveLWO() writes
 * out. Tests that need triangles keep to that order. Vertices are stored with x as the major
 * index, so pixel (x, z) of an n-wide grid is vertex x * n + z.
 */
#include "ImageFixtures.h"
#include "NodeKindsTestSupport.h"
#include "img/Image.h"
#include "img/ImageManager.h"
#include "sg/mesh/LwoObject.h"
#include "sg/mesh/LwoReader.h"
#include "sg/mesh/Mesh.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/mesh/MeshResource.h"
#include "sg/nodes/Terrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A width x height luminance image, every pixel `value`.
Core::Ref<Img::Image2D> heightImage(std::int32_t width, std::int32_t height, std::uint32_t value = 0)
{
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    EXPECT_TRUE(image->allocate(width, height, Img::PixelFormat::Luminance));
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            image->setPixel(x, y, value);
    return image;
}

struct PatchCase {
    std::string name;
    std::int32_t width;
    // Counted in vertices along one side, so a patch of 9 spans 8 cells.
    std::int32_t patchSize;
    // Whole patches only: (width - 1) / (patchSize - 1) rounded down. Width 257 with patches of 9
    // gives 256 / 8 = 32, width 256 gives 255 / 8 = 31. Zero means that nothing was built.
    std::int32_t patchesPerSide;
    // The power k in patchSize = 2^k + 1, so 9 has 3 levels and 257 has 8. The unbuilt cases
    // expect 8, the count a new terrain starts with.
    std::int32_t levelCount;
};

void PrintTo(const PatchCase& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "width", c.width, "patch size", c.patchSize);
}

class TerrainPatches : public testing::TestWithParam<PatchCase> {};

TEST_P(TerrainPatches, GridOfPatchesAndLevels)
{
    SG::Terrain terrain;
    terrain.setPatchSize(GetParam().patchSize);
    terrain.build(heightImage(GetParam().width, GetParam().width));
    EXPECT_EQ(terrain.getPatchesPerSide(), GetParam().patchesPerSide);
    EXPECT_EQ(terrain.getPatches().size(), std::size_t(GetParam().patchesPerSide * GetParam().patchesPerSide));
    EXPECT_EQ(terrain.getLevelCount(), GetParam().levelCount);
    const bool built = GetParam().patchesPerSide > 0;
    // Every pixel gets a vertex even where patches do not reach: at width 256 the 31 patches cover
    // 248 cells, and the vertices beyond them belong to no patch.
    EXPECT_EQ(terrain.getVertices().size(), built ? std::size_t(GetParam().width * GetParam().width) : 0u);
    EXPECT_TRUE(terrain.getIndices().empty()) << "triangles come with the first render";
}

// Sizes other than 2^k + 1 and grids narrower than 2 are not built (the
// level count stays as it was).
INSTANTIATE_TEST_SUITE_P(
    Sizes, TerrainPatches,
    testing::Values(PatchCase{"Width257", 257, 9, 32, 3}, PatchCase{"Width256", 256, 9, 31, 3},
                    PatchCase{"PatchSize3", 9, 3, 4, 1}, PatchCase{"PatchSize257", 257, 257, 1, 8},
                    PatchCase{"PatchSize17", 33, 17, 2, 4}, PatchCase{"PatchSize1", 17, 1, 0, 8},
                    PatchCase{"PatchSize10", 17, 10, 0, 8}, PatchCase{"PatchSize0", 17, 0, 0, 8},
                    PatchCase{"Width1", 1, 9, 0, 8}, PatchCase{"Width1025", 1025, 9, 128, 3},
                    PatchCase{"Width1024", 1024, 9, 127, 3}),
    TestSupport::CaseName());

// A height image of a real show is one vertex a pixel, the heights and
// texture coordinates those of its pixels.
TEST(Terrain, AThousandPixelsWideIsBuiltInFull)
{
    const std::int32_t n = 1025;
    Core::Ref<Img::Image2D> image = heightImage(n, n, 0);
    // The two coordinates differ so that a mix-up of x and y in the vertex order would put the
    // peak in the wrong place.
    image->setPixel(700, 300, 255);
    SG::Terrain terrain;
    terrain.build(image);
    ASSERT_EQ(terrain.getGridSize(), n);
    EXPECT_EQ(terrain.getPixelStride(), 1);
    const auto& v = terrain.getVertices();
    const SG::Vertex& corner = v.back();
    EXPECT_EQ(corner.position.x, 512.0f);
    EXPECT_EQ(corner.position.z, 512.0f);
    // Texture coordinates divide by the pixel count, not by the count less one, so the last vertex
    // stays just short of 1.
    EXPECT_FLOAT_EQ(corner.texCoord.x, 1024.0f / 1025.0f);
    // The raised pixel stands out of the flat ground after smoothing.
    const SG::Vertex& raised = v[std::size_t(700) * n + 300];
    EXPECT_EQ(raised.position.x, 700.0f - 512.0f);
    EXPECT_EQ(raised.position.z, 300.0f - 512.0f);
    // Smoothing may spread the peak to its neighbours, so the comparison is with a vertex ten
    // cells away.
    EXPECT_GT(raised.position.y, v[std::size_t(700) * n + 310].position.y);
    std::vector<std::string> lowered;
    // Appends a line only when the image was sampled more coarsely than one vertex a pixel, so
    // here the list stays empty.
    terrain.describeLowered(lowered);
    EXPECT_TRUE(lowered.empty());
}

struct WideCase {
    const char* name;
    std::int32_t width;
    std::int32_t patchSize;
    // The expected distance in pixels between neighbouring vertices. In each case of the table it
    // divides width - 1 exactly: 2050 with stride 3 gives 2049 / 3 = 683 cells.
    std::int32_t stride;
};

void PrintTo(const WideCase& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "width", c.width, "patch size", c.patchSize);
}

class TerrainWide : public testing::TestWithParam<WideCase> {};

// Past the budget every stride-th pixel is a vertex: the same corners and
// extent with larger cells, whose levels keep their distances.
TEST_P(TerrainWide, IsSampledOverItsWholeExtent)
{
    const WideCase& c = GetParam();
    Core::Ref<Img::Image2D> image = heightImage(c.width, c.width, 0);
    // Because the stride divides width - 1, this last pixel is itself sampled; a grid that stopped
    // short of the far edge would miss it and leave the corner at height 0.
    image->setPixel(c.width - 1, c.width - 1, 255);
    SG::Terrain terrain;
    terrain.setPatchSize(c.patchSize);
    terrain.build(image);
    ASSERT_EQ(terrain.getPixelStride(), c.stride);
    const std::int32_t n = terrain.getGridSize();
    EXPECT_EQ(n, (c.width - 1) / c.stride + 1);
    EXPECT_LE(n, SG::Terrain::kMaxGridSize);
    const auto& v = terrain.getVertices();
    ASSERT_EQ(v.size(), std::size_t(n) * std::size_t(n));
    // Integer division comes first, so the even width 2050 is centred on pixel 1025: its x runs
    // from -1025 to 2049 - 1025 = 1024.
    const float half = static_cast<float>(c.width / 2);
    EXPECT_EQ(v.front().position.x, -half);
    EXPECT_EQ(v.back().position.x, static_cast<float>((n - 1) * c.stride) - half);
    EXPECT_GE(v.back().position.x, half - static_cast<float>(c.stride)) << "reaches the far side";
    EXPECT_GT(v.back().position.y, 0.0f) << "the far corner's pixel";
    // Distances are kept squared, and cells wider by the stride scale them by its square: patches
    // of 9 at stride 2 give 81 * 4 = 324.
    EXPECT_EQ(terrain.getLevelDistances()[0],
              std::int64_t(c.patchSize) * c.patchSize * c.stride * c.stride);
    std::vector<std::string> lowered;
    terrain.describeLowered(lowered);
    EXPECT_EQ(lowered.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Widths, TerrainWide,
                         testing::Values(WideCase{"Width2049", 2049, 9, 2}, WideCase{"Width2050", 2050, 9, 3},
                                         WideCase{"Width4097", 4097, 33, 4},
                                         WideCase{"PatchSize3AtWidth1025", 1025, 3, 2}),
                         TestSupport::CaseName());

// Patches of 3 keep the coarsest grid within 2^18 quads at 490 vertices a
// side, every 21st pixel of an image 10,290 wide (515 at every 20th is past it).
TEST(Terrain, TheWarningNamesItsStrideAsAnOrdinal)
{
    SG::Terrain terrain;
    terrain.setPatchSize(3);
    // Flat ground as allocated, without a pass over its 100 million pixels.
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    ASSERT_TRUE(image->allocate(10290, 10290, Img::PixelFormat::Luminance));
    terrain.build(image);
    // Stride 21 leaves 10289 / 21 = 489 cells a side, and 489 squared is 239,121, within 262,144.
    // Stride 20 leaves 514, whose square of 264,196 is too many.
    ASSERT_EQ(terrain.getPixelStride(), 21);
    std::vector<std::string> lowered;
    terrain.describeLowered(lowered);
    // 21 takes "st" as its ending, which a fixed "th" would get wrong.
    EXPECT_EQ(lowered, std::vector<std::string>{"the height image sampled at every 21st pixel"});
}

TEST(Terrain, LevelDistancesInDoubleCompareAsWholeNumbers)
{
    SG::Terrain terrain;
    terrain.build(heightImage(17, 17));
    // The squares of 9, 18 and 36, compared exactly as integers.
    EXPECT_EQ(terrain.getLevelDistances(), (std::vector<std::int64_t>{81, 324, 1296}));
    // 257² · 1e4 · 11² overflows 32 bits.
    SG::Terrain large;
    large.setPatchSize(257);
    large.setScale({100, 1, 100});
    large.build(heightImage(257, 257));
    ASSERT_EQ(large.getLevelDistances().size(), 8u);
    // The root is 257 * 100 * 11 = 282,700, so the square is 79,919,290,000, far past what 32 bits
    // hold.
    EXPECT_EQ(large.getLevelDistances()[7], std::int64_t(257) * 257 * 10000 * 121);
}

TEST(Terrain, NearPatchesFineFarPatchesCoarseOutsideNone)
{
    SG::Terrain terrain;
    terrain.build(heightImage(65, 65));
    Vis::Frustum everything;
    // Eye above the first patch's centre: (-32 + 4, 0, -32 + 4).
    terrain.updateLevels(everything, {-28, 0, -28});
    const auto& patches = terrain.getPatches();
    EXPECT_EQ(patches[0].level, 0);
    EXPECT_EQ(patches[2].level, 0) << "centre 15.5 away: below 18";
    EXPECT_EQ(patches[3].level, 1) << "centre 23.5 away: 552 is past 324 but not 1296";
    EXPECT_EQ(patches[63].level, 2);
    Vis::Frustum nothing;
    // The terrain spans only -32 to 32 in x, so a plane 1000 units away puts all of it on the
    // rejected side.
    nothing.setPlane(0, Math::Plane(Math::Vector3(1, 0, 0), -1000));
    terrain.updateLevels(nothing, {-28, 0, -28});
    // Run after the second updateLevels(), this must drop every patch; triangles of a patch that
    // has left the view would otherwise still be drawn.
    terrain.buildIndices();
    EXPECT_TRUE(terrain.getIndices().empty());
}

// A finer patch's border with a coarser neighbour uses only vertices on the
// coarser stride, so the surface has no cracks.
TEST(Terrain, BordersWithCoarserNeighboursSnapToTheirStride)
{
    SG::Terrain terrain;
    terrain.setPatchSize(17);
    terrain.build(heightImage(129, 129));
    // The eye over one corner spreads the levels across the terrain, which gives many borders
    // between unequal neighbours. All patches pass the default frustum, so each has a valid level
    // to shift by.
    terrain.updateLevels(Vis::Frustum(), {-64, 0, -64});
    terrain.buildIndices();
    const std::int32_t n = terrain.getGridSize(), step = 16, p = terrain.getPatchesPerSide();
    const auto& patches = terrain.getPatches();
    // Start of the current patch's triangles. The list carries no patch boundaries, so the walk
    // relies on buildIndices() writing the patches in storage order.
    std::size_t index = 0;
    int pairs = 0;
    for (std::int32_t r = 0; r < p; ++r)
        for (std::int32_t s = 0; s < p; ++s) {
            const SG::TerrainPatch& patch = patches[std::size_t(r * p + s)];
            const std::int32_t w = 1 << patch.level;
            // Six indices for each cell of w by w vertices: a patch at level 1 has 8 * 8 * 6 =
            // 384. Snapping a border may collapse triangles but never removes them, so the count
            // depends on the level alone.
            const std::size_t count = std::size_t(6 * (step / w) * (step / w));
            struct Side {
                const SG::TerrainPatch* neighbour;
                bool alongI; // the shared border runs along i (fixed j)
                // The grid index that stays constant along the border. Rows of patches advance
                // along j and columns along i, so row r begins at j = r * 16.
                std::int32_t fixed;
            };
            const Side sides[] = {{patch.previousRow, true, r * step},
                                  {patch.nextRow, true, (r + 1) * step},
                                  {patch.previousColumn, false, s * step},
                                  {patch.nextColumn, false, (s + 1) * step}};
            for (const Side& side : sides) {
                // Only the finer side of a border has to adapt. Neighbours of equal or finer level
                // are skipped here; a finer one is checked when the walk reaches that patch.
                if (!side.neighbour || side.neighbour->level <= patch.level)
                    continue;
                ++pairs;
                // A neighbour at level 2 has vertices at 0, 4, 8 and so on, so a vertex of this
                // patch at 2 or 6 on the shared border would open a gap. Four levels limit the
                // stride to 8, which divides 16, so the patch corners fit in any case.
                const std::int32_t stride = 1 << side.neighbour->level;
                for (std::size_t k = index; k < index + count; ++k) {
                    const std::int32_t v = std::int32_t(terrain.getIndices()[k]);
                    const std::int32_t i = v / n, j = v % n;
                    const bool onBorder = side.alongI ? j == side.fixed : i == side.fixed;
                    const std::int32_t along = side.alongI ? i : j;
                    EXPECT_TRUE(!onBorder || along % stride == 0)
                        << "patch " << r << "," << s << " vertex " << i << "," << j;
                }
            }
            index += count;
        }
    // Confirms the counting above: had the number of triangles per patch been wrong, the walk
    // would have read other patches' indices and ended elsewhere.
    EXPECT_EQ(index, terrain.getIndices().size());
    // Without this the test would pass untested if all patches came out at one level.
    EXPECT_GT(pairs, 10);
}

TEST(Terrain, HeightsFromTheLowByteSmoothedBoundsOneUnitHigh)
{
    SG::Terrain terrain;
    terrain.setScale({2, 0.5f, 3});
    // The image is 17 by 20, and the shorter side sets the square grid: 17 * 17 = 289 vertices. Of
    // 0x1FF only the low byte counts, 255, which the height scale of 0.5 turns into 127.5.
    terrain.build(heightImage(17, 20, 0x1FF));
    const auto& v = terrain.getVertices();
    ASSERT_EQ(v.size(), 289u);
    EXPECT_FLOAT_EQ(v[0].position.x, -16);
    EXPECT_FLOAT_EQ(v[0].position.z, -24);
    // 18 is 1 * 17 + 1, one step along both axes from the first vertex, so x grows by the scale's
    // 2 and z by its 3.
    EXPECT_FLOAT_EQ(v[18].position.x, -14);
    EXPECT_FLOAT_EQ(v[18].position.z, -21);
    EXPECT_FLOAT_EQ(v[100].position.y, 127.5f) << "a flat image stays flat";
    EXPECT_FLOAT_EQ(v[18].texCoord.x, 1.0f / 17.0f);
    // Half of one unit times the height scale of 0.5; the bounds do not follow the ground at
    // 127.5.
    EXPECT_EQ(terrain.getLocalBounds().center(), Math::Vector3(0, 0.25f, 0));
}

// A grey PNG as a paint program saves it, loaded in each format a picture
// decodes to: the heights are its grey levels whatever the format (the
// README's examples load pictures as RGBA, whose last byte is alpha). The
// alpha format holds no grey, so it is not among them.
struct GreyFormatCase {
    std::string name;
    Img::PixelFormat format;
};

void PrintTo(const GreyFormatCase& c, std::ostream* out)
{
    *out << c.name;
}

class TerrainFromAGreyPicture : public testing::TestWithParam<GreyFormatCase> {};

TEST_P(TerrainFromAGreyPicture, TakesItsGreyLevels)
{
    constexpr std::uint32_t kSide = 17;
    // The highest value is 16 * 13 + 16 * 2 = 240, so the cast loses nothing. The unequal factors
    // make a picture with x and y swapped give different heights.
    const auto grey = [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(x * 13 + y * 2); };
    ImageFixtures::PngPicture picture;
    picture.width = kSide;
    picture.height = kSide;
    picture.colourType = PNG_COLOR_TYPE_GRAY;
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x)
            picture.pixels.push_back(grey(x, y));
    const Core::Ref<Core::Resource> resource =
        ImageFixtures::makeResource("heights.png", ImageFixtures::writePng(picture));
    Img::ImageManager& images = Img::ImageManager::instance();
    const Core::Ref<Img::Image> loaded = images.load2D(resource, static_cast<std::int32_t>(GetParam().format));
    // The manager is shared by all cases, so each takes its picture out again; the reference in
    // loaded keeps the image itself alive.
    images.remove(loaded);
    Core::Ref<Img::Image2D> image(dynamic_cast<Img::Image2D*>(loaded.get()));
    ASSERT_TRUE(image);
    // If the loader had fallen back to another format, the case would pass without testing the one
    // it names.
    ASSERT_EQ(image->getFormat(), GetParam().format);

    // The same grey levels written straight into a luminance image, with no file or decoder
    // between, give the heights to compare with.
    const auto reference = heightImage(kSide, kSide);
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x)
            reference->setPixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), grey(x, y));
    SG::Terrain expected;
    expected.build(reference);
    SG::Terrain terrain;
    terrain.build(image);
    const auto& want = expected.getVertices();
    const auto& got = terrain.getVertices();
    ASSERT_EQ(got.size(), want.size());
    // Two flat terrains would compare equal whatever was read from the picture, so the reference
    // has to show real relief first.
    ASSERT_GT(want.back().position.y - want.front().position.y, 10.0f) << "the reference is no plane";
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i].position.y, want[i].position.y) << "vertex " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TerrainFromAGreyPicture,
    testing::Values(GreyFormatCase{"Red", Img::PixelFormat::Red}, GreyFormatCase{"Green", Img::PixelFormat::Green},
                    GreyFormatCase{"Blue", Img::PixelFormat::Blue},
                    GreyFormatCase{"Luminance", Img::PixelFormat::Luminance},
                    GreyFormatCase{"Intensity", Img::PixelFormat::Intensity},
                    GreyFormatCase{"LuminanceAlpha", Img::PixelFormat::LuminanceAlpha},
                    GreyFormatCase{"RGB", Img::PixelFormat::RGB}, GreyFormatCase{"RGBA", Img::PixelFormat::RGBA},
                    GreyFormatCase{"BGR", Img::PixelFormat::BGR}, GreyFormatCase{"BGRA", Img::PixelFormat::BGRA}),
    TestSupport::CaseName());

TEST(Terrain, RebuildClearsTheTriangles)
{
    SG::Terrain terrain;
    terrain.build(heightImage(17, 17));
    terrain.updateLevels(Vis::Frustum(), {0, 0, 0});
    terrain.buildIndices();
    ASSERT_FALSE(terrain.getIndices().empty());
    // The grid shrinks from 289 vertices to 81, so triangles kept from the old one would index
    // past the end of the new array.
    terrain.build(heightImage(9, 9));
    EXPECT_TRUE(terrain.getIndices().empty());
    terrain.build(Core::Ref<Img::Image2D>());
    EXPECT_EQ(terrain.getGridSize(), 9) << "an empty image changes nothing";
}

std::string tempPath(const char* name)
{
    // The process id keeps test processes that run side by side from writing to the same file.
    return testing::TempDir() + name + std::to_string(::getpid()) + ".lwo";
}

TEST(Terrain, SavesTheMeshAsALightWaveObject)
{
    SG::Terrain terrain;
    terrain.build(heightImage(17, 17, 40));
    // All at level 0: no degenerate triangles for the reader to drop.
    terrain.updateLevels(Vis::Frustum(), {0, 0, 0});
    terrain.buildIndices();
    const std::string path = tempPath("terrain");
    ASSERT_TRUE(terrain.saveLWO(path));
    std::unique_ptr<SG::LwoLayer> layer = SG::LwoReader::readFile(path);
    // Removed before the first assertion on the contents, so that a failure leaves no file behind.
    std::remove(path.c_str());
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->points.count(), terrain.getVertices().size());
    const Math::Vector3& position = terrain.getVertices()[20].position;
    EXPECT_EQ(layer->points.positions[20], Math::Vector3(position.x, position.y, -position.z))
        << "in LightWave's axes";
    ASSERT_EQ(layer->polygons.size(), terrain.getIndices().size() / 3);
    // LightWave's front, as the file's order gives it, faces up.
    for (const SG::LwoPolygon& polygon : layer->polygons)
        EXPECT_GT(polygon.normal.y, 0.99f);
    ASSERT_EQ(layer->surfaces.size(), 1u);
    // Multisets compare how often each vertex is used and ignore the order of corners and
    // triangles; a plain set would not notice a lost triangle whose vertices others share.
    std::multiset<std::uint32_t> written, read;
    for (std::size_t t = 0; t < layer->polygons.size(); ++t)
        for (std::size_t k = 0; k < 3; ++k) {
            written.insert(terrain.getIndices()[3 * t + k]);
            read.insert(layer->corner(layer->polygons[t], k).point);
        }
    EXPECT_EQ(read, written);
}

// The import turns LightWave's axes into the player's, the export the other
// way: the same positions, the same triangles in the same order.
TEST(Terrain, AnExportedTerrainImportsToTheSameMesh)
{
    Core::Ref<Img::Image2D> image = heightImage(17, 17);
    for (std::int32_t y = 0; y < 17; ++y)
        for (std::int32_t x = 0; x < 17; ++x)
            image->setPixel(x, y, static_cast<std::uint32_t>(x * 7 + y * y * 3) & 0xFF);
    SG::Terrain terrain;
    terrain.setScale({1, 0.05f, 2});
    terrain.build(image);
    terrain.updateLevels(Vis::Frustum(), {0, 0, 0});
    terrain.buildIndices();
    const std::string path = tempPath("round-trip");
    ASSERT_TRUE(terrain.saveLWO(path));
    // Import works from memory, so the file can go as soon as its bytes are read.
    const std::string bytes = TestSupport::readFile(path);
    std::remove(path.c_str());

    Core::Ref<SG::MeshResource> resource(new SG::MeshResource);
    resource->setName("terrain.lwo");
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    resource->setData(std::move(data), static_cast<std::uint32_t>(bytes.size()));
    const Core::Ref<SG::Mesh> mesh = SG::MeshLibrary::instance().importLWO(*resource);
    ASSERT_TRUE(mesh);
    const std::vector<SG::Vertex>& vertices = mesh->getVertices();
    ASSERT_EQ(vertices.size(), terrain.getVertices().size());
    // Exact equality is right here: the axis change only flips the sign of z, and flipping it
    // twice restores the same float.
    for (std::size_t i = 0; i < vertices.size(); ++i)
        ASSERT_EQ(vertices[i].position, terrain.getVertices()[i].position) << "vertex " << i;
    const std::vector<std::uint32_t>& indices = terrain.getIndices();
    ASSERT_EQ(mesh->getTriangleCount(), indices.size() / 3);
    for (std::size_t t = 0; t < mesh->getTriangleCount(); ++t) {
        const std::array<std::uint32_t, 3> wanted{indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]};
        // Stricter than the multisets above: corners must keep their order too, since it decides
        // which side of a triangle is the front.
        ASSERT_EQ(mesh->getTriangle(t).v, wanted) << "triangle " << t;
        EXPECT_GT(mesh->getTriangle(t).plane.normal().y, 0.0f) << "triangle " << t << " faces up";
    }
    // Both libraries outlive this test, so what the import put there is cleared for the tests that
    // follow.
    SG::MeshLibrary::instance().remove(mesh);
    Rend::ShaderLibrary::destroy();
}

TEST(Terrain, SaveToAPathThatCannotBeWrittenFails)
{
    SG::Terrain terrain;
    terrain.build(heightImage(17, 17));
    EXPECT_FALSE(terrain.saveLWO("/nonexistent-directory/terrain.lwo"));
    // On Linux this device opens normally and then fails writes for lack of space. With buffered
    // output the error may surface only at flush or close, so a result taken from opening the file
    // alone would wrongly report success.
    EXPECT_FALSE(terrain.saveLWO("/dev/full"));
}

}
