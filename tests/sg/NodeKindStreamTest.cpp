/*
 * Feeds hand-made node records to the reader and expects the same bytes back from the writer. Each
 * case pairs a class name with a function that appends the record's fields in stream order, and
 * the parameterized test runs one case at a time. Before the round trip the test registers the
 * shaders, mesh and image the records can name, since a reference is stored as a name and has to
 * be found to be written again. Many values are odd on purpose, such as negative counts or NaN, so
 * a reader that corrected them would change the bytes.
 */
#include "NodeKindsTestSupport.h"
#include "TestSupport.h"
#include "core/CreatorRegistry.h"
#include "img/Image.h"
#include "img/ImageManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using NodeKinds::appendI32;
using TestSupport::appendF32;
using TestSupport::appendString;
using TestSupport::appendU32;

using NodeKinds::StreamCase;

// NaN differs from itself under ==, so a field holding it can be checked by its bytes but not by
// comparing values.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The first string names the test and has to be unique within the suite; the second is the class
// to create, which may occur more than once. The order of the append calls is the stream layout,
// so a field added to a node's record needs its append at the same place here.
std::vector<StreamCase> cases()
{
    return {
        {"Billboard", "Billboard",
         [](std::string& b) {
             appendI32(b, 9);
             appendF32(b, 2);
             appendF32(b, 5);
             appendString(b, "mat");
         }},
        {"BillboardWithoutMaterial", "Billboard",
         [](std::string& b) {
             appendI32(b, -1);
             appendF32(b, 0);
             appendF32(b, -3);
             appendString(b, "");
         }},
        {"Bone", "Bone",
         [](std::string& b) {
             appendF32(b, -2);
             appendU32(b, 2);
             // The count of 2 before this loop calls for two influences, and the eight floats give
             // four to each.
             for (float v : {0.25f, 1.0f, 2.0f, 3.0f, 0.75f, -1.0f, -2.0f, -3.0f})
                 appendF32(b, v);
         }},
        {"Pipe", "Pipe",
         [](std::string& b) {
             // The first two floats run backwards, 3 then 1, and the fifth is NaN; the record has
             // to come back with both as they are.
             for (float v : {3.0f, 1.0f, 0.0f, -1.0f, kNaN, 2.0f, 3.0f, 4.0f, 0.0f})
                 appendF32(b, v);
             appendI32(b, 0);
             appendI32(b, -7);
             appendString(b, "mat");
         }},
        {"Ribbon", "Ribbon",
         [](std::string& b) {
             appendString(b, "mat");
             appendI32(b, -5);
             appendF32(b, 1e30f);
             appendF32(b, -2);
         }},
        {"SplineOutline", "SplineOutline",
         [](std::string& b) {
             appendString(b, "fan");
             appendString(b, "mat");
             for (float v : {1.0f, 2.0f, 3.0f, -4.0f})
                 appendF32(b, v);
         }},
        {"LightShaft", "LightShaft",
         [](std::string& b) {
             appendString(b, "");
             appendString(b, "");
             for (float v : {1.0f, 2.0f, 3.0f, kNaN})
                 appendF32(b, v);
         }},
        {"ParticleMesh", "ParticleMesh",
         [](std::string& b) {
             appendF32(b, -2);
             appendString(b, "fan");
             appendString(b, "mat");
         }},
        {"SplineMesh", "SplineMesh",
         [](std::string& b) {
             appendString(b, "fan");
             appendI32(b, -3);
             for (float v : {0.0f, kNaN, 2.0f, 2.0f})
                 appendF32(b, v);
         }},
        {"SoftMesh", "SoftMesh", [](std::string& b) { appendString(b, "fan"); }},
        {"SoftMeshWithoutMesh", "SoftMesh", [](std::string& b) { appendString(b, ""); }},
        {"TerrainUnbuilt", "Terrain",
         [](std::string& b) {
             appendI32(b, 10);
             appendI32(b, -3);
             for (float v : {kNaN, -1.0f, 1e30f})
                 appendF32(b, v);
             appendString(b, "mat");
             appendString(b, "");
         }},
        {"TerrainFromAnImage", "Terrain",
         [](std::string& b) {
             appendI32(b, 17);
             appendI32(b, 4);
             for (float v : {1.0f, 0.5f, 2.0f})
                 appendF32(b, v);
             appendString(b, "");
             appendString(b, "hills");
         }},
    };
}

// The shared fixture is already a gtest fixture, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second testing::Test base.
class NodeKindStream : public NodeKinds::Fixture, public testing::WithParamInterface<StreamCase> {};

TEST_P(NodeKindStream, ReadsAndWritesBackByteForByte)
{
    NodeKinds::addShader("mat");
    // No record names this shader. With two in the library, a node that took the wrong one would
    // write a different name and fail the comparison.
    NodeKinds::addShader("other");
    MeshTest::clearMeshLibrary();
    SG::MeshLibrary::instance().add(NodeKinds::fan(4));
    Core::Ref<Img::Image2D> hills(new Img::Image2D);
    // The image is 33 by 33 while the terrain record that names it starts with 17, so the stored
    // number has to survive finding an image of another size.
    ASSERT_TRUE(hills->allocate(33, 33, Img::PixelFormat::Luminance));
    hills->setName("hills");
    Img::ImageManager::instance().add(hills);
    NodeKinds::expectRoundTrip(GetParam());
    MeshTest::clearMeshLibrary();
    Img::ImageManager::destroy();
}

INSTANTIATE_TEST_SUITE_P(Kinds, NodeKindStream, testing::ValuesIn(cases()), TestSupport::CaseName());

}
