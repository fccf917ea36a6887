/*
 * Draws a grey box above a white floor, adds the box's shadow volume and reads pixels back to see
 * where the floor got darker. SetUp places the camera and the caster and registers two extrusion
 * programs under fixed names; a test then adds a light, builds a mesh with box and calls
 * drawScene, which leaves the picture and the triangle count to be checked. The fixture keeps the
 * references to lights, camera and programs, because the renderer is handed plain pointers to the
 * first two. TearDown puts the changed GL state back for the next test.
 */
#include "GLTestEnv.h"
#include "MeshTestSupport.h"
#include "PictureSupport.h"
#include "TestRenderer.h"
#include "TestSupport.h"
#include "rend/GLSLProgram.h"
#include "rend/Renderer.h"
#include "sg/SceneDrawing.h"
#include "sg/mesh/Mesh.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Light.h"
#include "sg/nodes/Model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using MeshTest::triangle;
using MeshTest::vertex;

// Our own extrusion programs: w 0 vertices go to infinity away from the light.
const char* const kPointProgram = R"(#vertexprogram
uniform vec3 light_position;
void main()
{
    vec4 v = gl_Vertex;
    if (v.w == 0.0)
        v = vec4(v.xyz - light_position, 0.0);
    gl_Position = gl_ModelViewProjectionMatrix * v;
    gl_FrontColor = gl_Color;
}
#fragmentprogram
void main() { gl_FragColor = gl_Color; }
)";

// The light has one direction for the whole mesh, so the vertex position drops out and all w 0
// vertices meet in a single point at infinity. The uniform points towards the light, hence the
// minus.
const char* const kDirectionalProgram = R"(#vertexprogram
uniform vec3 light_direction;
void main()
{
    vec4 v = gl_Vertex;
    if (v.w == 0.0)
        v = vec4(-light_direction, 0.0);
    gl_Position = gl_ModelViewProjectionMatrix * v;
    gl_FrontColor = gl_Color;
}
#fragmentprogram
void main() { gl_FragColor = gl_Color; }
)";

// The closed cube [-0.5, 0.5]^3, wound outwards.
Core::Ref<SG::Mesh> box(std::uint16_t flags)
{
    std::vector<SG::Vertex> vertices;
    // The three low bits of i choose the sides in x, y and z: 5 is binary 101 and gives (0.5,
    // -0.5, 0.5).
    for (std::uint32_t i = 0; i < 8; ++i)
        vertices.push_back(vertex(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    // Corners run counterclockwise as seen from outside. The face 4, 5, 7, 6, for instance, lies
    // at z 0.5 and goes from (-,-) over (+,-) and (+,+) to (-,+) in x and y. The faces share their
    // eight vertices, so each edge of the cube belongs to two triangles.
    const std::uint32_t faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}};
    std::vector<SG::Triangle> triangles;
    for (const auto& f : faces) {
        triangles.push_back(triangle(f[0], f[1], f[2]));
        triangles.push_back(triangle(f[0], f[2], f[3]));
    }
    auto mesh = MeshTest::makeMesh(vertices, triangles);
    mesh->buildGroups();
    mesh->buildAdjacency();
    // Adjacency is built whatever the flags say, so a mesh without MESH_ADJACENCY differs from a
    // casting one in the flag alone.
    mesh->setFlags(flags);
    return mesh;
}

// The flags of a mesh that casts; the cases that draw nothing take one of them away.
constexpr std::uint16_t kCasting = SG::MESH_ADJACENCY | SG::MESH_SHADOW_VOLUME | SG::MESH_NORMALS | SG::MESH_STATIC;

class ShadowVolume : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GLEW_EXT_stencil_two_side);
        // A test may switch this global GLEW flag off, so its value is kept here and put back in
        // TearDown.
        m_twoSided = __GLEW_EXT_stencil_two_side;
        renderer.setSize(GLTest::kWidth, GLTest::kHeight);
        renderer.resetViewport();
        renderer.resetStates();
        renderer.resetCounters();
        camera->setPosition({0, 0, 10});
        camera->setNearFar(1, 100);
        camera->updateTransform();
        renderer.setCamera(camera.get());
        caster->setShadowCaster(true);
        // The box reaches from z 1 to z 2, clear of the floor at z 0; the shadow positions worked
        // out in the tests rest on this.
        caster->setPosition({0, 0, 1.5f});
        caster->updateTransform();
        program("extrude_shadow_point_light.glsl", kPointProgram);
        program("extrude_shadow_dir_light.glsl", kDirectionalProgram);
        // Takes away an error left by the setup, so that the check in TearDown speaks for the test
        // itself.
        glGetError();
    }
    void TearDown() override
    {
        __GLEW_EXT_stencil_two_side = m_twoSided;
        renderer.setCamera(nullptr);
        renderer.resetStates();
        glDisable(GL_SCISSOR_TEST);
        glColor4f(1, 1, 1, 1);
        EXPECT_NO_THROW(GLTest::checkError("test end"));
    }

    // Wraps the text in a resource, because a program is loaded from one, and registers the result
    // with the renderer. The marker lines in the text separate the vertex part from the fragment
    // part. The data is the text without a closing zero, and its size goes with it. The list of
    // programs lets a test remove them again.
    void program(const std::string& name, const std::string& text)
    {
        Core::Ref<Rend::GLSLProgram> p(new Rend::GLSLProgram);
        p->setName(name);
        Core::Ref<Core::Resource> source(new Core::Resource);
        source->setName(name);
        std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[text.size()]);
        std::copy(text.begin(), text.end(), bytes.get());
        source->setData(std::move(bytes), static_cast<std::uint32_t>(text.size()));
        p->load(source);
        renderer.addProgram(p);
        programs.push_back(p);
    }

    // No scene updates the light here, so its transform is brought up to date by hand before the
    // renderer gets it. The list keeps the light alive after this method returns.
    void usePointLight(const Math::Vector3& position)
    {
        auto light = Core::Ref<SG::PointLight>(new SG::PointLight);
        light->setPosition(position);
        light->updateTransform();
        lights.push_back(light);
        renderer.addLight(light.get());
    }

    // Towards the light: (sin heading, 0, cos heading).
    void useDirectionalLight(float heading)
    {
        auto light = Core::Ref<SG::DirectionalLight>(new SG::DirectionalLight);
        light->setRotation({heading, 0, 0});
        light->updateTransform();
        lights.push_back(light);
        renderer.addLight(light.get());
    }

    // A white floor at z = 0 and the grey box, both unlit, then the volume:
    // the caster's, or with asModel the model's own.
    void drawScene(SG::Mesh& mesh, bool asModel = false)
    {
        renderer.setClearColor(0, 0, 0, 1);
        renderer.setClearDepth(1);
        renderer.setClearStencil(0);
        renderer.clear(7);
        // Without lighting the colours arrive as they are set: 255 for the floor and about 128 for
        // the box.
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glColor4f(1, 1, 1, 1);
        glBegin(GL_QUADS);
        glVertex3f(-10, -10, 0);
        glVertex3f(10, -10, 0);
        glVertex3f(10, 10, 0);
        glVertex3f(-10, 10, 0);
        glEnd();
        glColor4f(0.5f, 0.5f, 0.5f, 1);
        // The caster's matrix stays in force for the mesh and for its volume, so both are drawn in
        // the same place.
        renderer.pushTransform(caster->getWorldMatrix());
        SG::drawMesh(renderer, mesh);
        // The count starts again after the box, so what a test reads afterwards belongs to the
        // volume alone.
        renderer.resetCounters();
        if (asModel)
            SG::drawShadowVolumes(renderer, dynamic_cast<const SG::Model*>(caster.get()));
        else
            SG::drawShadowVolumes(renderer, *caster, mesh);
        renderer.popTransform();
        SceneGLTest::savePicture();
    }

    // Floor, box and shadow are all shades of grey, so the red channel is enough.
    static std::uint8_t floorAt(int x, int y) { return GLTest::readPixel(x, y)[0]; }

    GLTest::TestRenderer renderer;
    Core::Ref<SG::PerspectiveCamera> camera{new SG::PerspectiveCamera};
    Core::Ref<SG::Node> caster{new SG::Node};
    std::vector<Core::Ref<SG::Light>> lights;
    std::vector<Core::Ref<Rend::GLSLProgram>> programs;
    GLboolean m_twoSided = GL_FALSE;
};

TEST_F(ShadowVolume, APointLightDarkensTheFloorInsideTheShadowOnly)
{
    // A ray from the light through a point (x, z) meets the floor at 5 + (x - 5) * 10 / (10 - z).
    // The upper left edge (-0.5, 2) lands at -1.875 and the lower right edge (0.5, 1) at 0, which
    // gives the span below. The floor inside reads 64, about a quarter of its white.
    usePointLight({5, 0, 10});
    auto mesh = box(kCasting);
    drawScene(*mesh);
    // The shadow spans x -1.9 to 0 on the floor, beside the box's x -0.5.
    EXPECT_NEAR(floorAt(88, 128), 64, 2);
    EXPECT_NEAR(floorAt(80, 120), 64, 2);
    EXPECT_EQ(floorAt(60, 128), 255);
    EXPECT_EQ(floorAt(200, 128), 255);
    EXPECT_EQ(floorAt(88, 200), 255);
    // The box is grey where it shows.
    EXPECT_NEAR(floorAt(128, 128), 128, 2);
    EXPECT_GT(renderer.getTriangleCount(), 0u);
    EXPECT_EQ(renderer.getTriangleCount() % 2, 0u);
    // Back to the usual state.
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST_TWO_SIDE_EXT));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(renderer.isProgramInUse());
}

TEST_F(ShadowVolume, ADirectionalLightCastsAlongItsDirection)
{
    // The direction towards the light is in the ratio (1, 0, 2), so a shadow moves one unit to -x
    // for every two units of height. The upper left edge goes from -0.5 at height 2 to -1.5, the
    // lower right one from 0.5 at height 1 to 0.
    useDirectionalLight(std::atan2(1.0f, 2.0f));
    auto mesh = box(kCasting);
    drawScene(*mesh);
    // The shadow spans x -1.5 to 0.
    EXPECT_NEAR(floorAt(89, 128), 64, 2);
    EXPECT_EQ(floorAt(72, 128), 255);
    EXPECT_EQ(floorAt(89, 190), 255);
}

TEST_F(ShadowVolume, ATranslatedCastersShadowMovesWithItUnderADirectionalLight)
{
    useDirectionalLight(std::atan2(1.0f, 2.0f));
    // The rays have no y part, so moving the caster by 2 in y moves the shadow by the same 2. The
    // pixels at y 128 and y 190 therefore trade their values against the test before.
    caster->setPosition({0, 2, 1.5f});
    caster->updateTransform();
    auto mesh = box(kCasting);
    drawScene(*mesh);
    EXPECT_NEAR(floorAt(89, 190), 64, 2);
    EXPECT_EQ(floorAt(89, 128), 255);
    EXPECT_EQ(floorAt(72, 190), 255);
}

TEST_F(ShadowVolume, SpotLightsArePassedOver)
{
    auto spot = Core::Ref<SG::SpotLight>(new SG::SpotLight);
    spot->updateTransform();
    lights.push_back(spot);
    // The spot light is added first, so the point light has to be reached after it.
    renderer.addLight(spot.get());
    usePointLight({5, 0, 10});
    auto mesh = box(kCasting);
    drawScene(*mesh);
    EXPECT_NEAR(floorAt(88, 128), 64, 2);
}

TEST_F(ShadowVolume, AModelCastsTheVolumeOfItsMesh)
{
    usePointLight({5, 0, 10});
    auto mesh = box(kCasting);
    Core::Ref<SG::Model> model(new SG::Model);
    model->setMesh(mesh);
    model->setShadowCaster(true);
    model->setPosition(caster->getPosition());
    model->updateTransform();
    // The model becomes the caster, so drawScene uses its matrix and finds a model when it casts
    // the node.
    caster = model;
    drawScene(*mesh, true);
    EXPECT_NEAR(floorAt(88, 128), 64, 2);
    EXPECT_EQ(floorAt(60, 128), 255);
    EXPECT_GT(renderer.getTriangleCount(), 0u);
}

TEST_F(ShadowVolume, NoModelOrAModelWithoutMeshCastsNothing)
{
    usePointLight({5, 0, 10});
    Core::Ref<SG::Model> model(new SG::Model);
    model->setShadowCaster(true);
    // The light is there and the model is marked as a caster, so the missing mesh is the one
    // reason to draw nothing. A null model is accepted as well.
    SG::drawShadowVolumes(renderer, model.get());
    SG::drawShadowVolumes(renderer, nullptr);
    EXPECT_EQ(renderer.getTriangleCount(), 0u);
}

// The conditions for a shadow volume. A false field, or a flag missing from flags, takes one of
// them away.
struct NothingCase {
    std::string name;
    std::uint16_t flags;
    bool caster;
    bool lit;
    bool twoSided;
    bool programs;
    bool light;
};

void PrintTo(const NothingCase& c, std::ostream* out) { TestSupport::describe(out, c.name); }

class ShadowVolumeSkipped : public ShadowVolume, public testing::WithParamInterface<NothingCase> {};

TEST_P(ShadowVolumeSkipped, DrawsNothing)
{
    const NothingCase& c = GetParam();
    if (c.light)
        usePointLight({5, 0, 10});
    caster->setShadowCaster(c.caster);
    caster->setLit(c.lit);
    // Makes the extension look absent to code that asks GLEW for it.
    if (!c.twoSided)
        __GLEW_EXT_stencil_two_side = GL_FALSE;
    if (!c.programs)
        for (const auto& p : programs)
            renderer.removeProgram(p);
    auto mesh = box(c.flags);
    drawScene(*mesh);
    // The same pixel is in shadow when the point light test draws this box, so white here means
    // that no volume darkened it.
    EXPECT_EQ(floorAt(88, 128), 255);
    EXPECT_EQ(renderer.getTriangleCount(), 0u);
}

// Each row breaks exactly one condition and keeps the others, so a shadow that still appears
// points at the check that failed.
INSTANTIATE_TEST_SUITE_P(
    Table, ShadowVolumeSkipped,
    testing::Values(NothingCase{"NoShadowFlag", kCasting & ~SG::MESH_SHADOW_VOLUME, true, true, true, true, true},
                    NothingCase{"NoAdjacencyFlag", kCasting & ~SG::MESH_ADJACENCY, true, true, true, true, true},
                    NothingCase{"NotACaster", kCasting, false, true, true, true, true},
                    NothingCase{"Unlit", kCasting, true, false, true, true, true},
                    NothingCase{"NoTwoSidedStencil", kCasting, true, true, false, true, true},
                    NothingCase{"NoProgram", kCasting, true, true, true, false, true},
                    NothingCase{"NoLight", kCasting, true, true, true, true, false}),
    TestSupport::CaseName());

}
