#include "MeshTestSupport.h"
#include "NodeKindsTestSupport.h"
#include "PictureSupport.h"
#include "ScenePackageTestSupport.h"
#include "SceneTestSupport.h"
#include "GLTestEnv.h"
#include "TestRenderer.h"
#include "TestSupport.h"
#include "core/Package.h"
#include "sg/controllers/BevelExtrudeControllers.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/nodes/Model.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using ScenePackageTest::kExtrudedFace;
using ScenePackageTest::plane;
using ScenePackageTest::planeScene;
using Pixel = std::array<std::uint8_t, 4>;

constexpr Pixel kClear{0, 0, 255, 255};
constexpr Pixel kRed{255, 0, 0, 255};

// The view: x and z in [-4, 4] seen from above the front at 45 degrees, so a
// point (x, y, z) lands on the screen at (x, 0.707 (y - z)).
int column(float x) { return static_cast<int>((x + 4.0f) * 32.0f); }
int row(float y, float z)
{
    return static_cast<int>((0.70710678f * (y - z) + 4.0f) * 32.0f);
}

class ExtrudeGL : public SceneTest::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        MeshTest::clearMeshLibrary();
        renderer.setSize(GLTest::kWidth, GLTest::kHeight);
        renderer.resetViewport();
        renderer.setCamera(nullptr);
        renderer.resetStates();
        glGetError();
    }
    void TearDown() override
    {
        renderer.resetStates();
        glColor4f(1, 1, 1, 1);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        EXPECT_NO_THROW(GLTest::checkError("test end"));
        MeshTest::clearMeshLibrary();
        Fixture::TearDown();
    }

    // The model through the view, red and unlit on blue.
    void draw(SG::Model& model)
    {
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        renderer.setClearColor(0, 0, 1, 1);
        renderer.clearColorBuffer();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-4, 4, -4, 4, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(45.0f, 1, 0, 0);
        glColor4f(1, 0, 0, 1);
        renderer.pushTransform(model.getWorldMatrix());
        model.render(renderer);
        renderer.popTransform();
    }

    // The model of the package of the plane's mesh file and of its scene,
    // read back as the player reads it: the mesh first, which the scene's
    // model then finds by name.
    Core::Ref<SG::Model> loadedModel()
    {
        TestSupport::writeFile(m_folder.file("demo.qbc"), ScenePackageTest::planePackage());
        MeshTest::clearMeshLibrary();

        m_format = Core::Ref<Core::QBCFormat>(new Core::QBCFormat);
        m_reader = Core::Ref<Core::ResourceReaderQBC>(new Core::ResourceReaderQBC(m_format));
        m_reader->open(m_folder.file("demo.qbc").string());
        const Core::Ref<SG::Scene> scene = SG::SceneLibrary::instance().find("plane");
        EXPECT_TRUE(scene);
        if (!scene)
            return {};
        scene->update(0.0f);
        auto* model = dynamic_cast<SG::Model*>(scene->getRoot()->find("plane").get());
        EXPECT_TRUE(model && model->getMesh());
        return Core::Ref<SG::Model>(model);
    }

    GLTest::TestRenderer renderer;
    TestSupport::TempDir m_folder;
    Core::Ref<Core::QBCFormat> m_format;
    Core::Ref<Core::ResourceReaderQBC> m_reader;
};

// The face's centre, where the hole shows, and the same lifted 2 up; the
// neighbour in its cell and a far face stay.
const float kCentre[3] = {4.0f / 3.0f, 0.0f, -4.0f / 3.0f};

void expectExtruded(const char* where)
{
    SCOPED_TRACE(where);
    const int x = column(kCentre[0]);
    EXPECT_EQ(GLTest::readPixel(x, row(0, kCentre[2])), kClear) << "the hole";
    EXPECT_EQ(GLTest::readPixel(x, row(2, kCentre[2])), kRed) << "the moved face";
    EXPECT_EQ(GLTest::readPixel(column(2.0f / 3.0f), row(0, -2.0f / 3.0f)), kRed) << "its neighbour";
    EXPECT_EQ(GLTest::readPixel(column(-1), row(0, 1)), kRed) << "a far face";
    EXPECT_EQ(GLTest::readPixel(column(0), row(0, 3)), kClear) << "in front of the plane";
}

TEST_F(ExtrudeGL, APlaneWithOneFaceExtrudedShowsTheHoleAndTheMovedFace)
{
    {
        auto mesh = plane(SG::MESH_NORMALS | SG::MESH_DYNAMIC);
        const Core::Ref<SG::Scene> scene = planeScene(mesh);
        scene->update(0.0f);
        auto& model = dynamic_cast<SG::Model&>(*scene->getRoot()->find("plane"));
        draw(model);
        SceneGLTest::savePicture("code");
        expectExtruded("built in code");
        EXPECT_EQ(renderer.getTriangleCount(), 8u);
    }
    {
        const Core::Ref<SG::Model> model = loadedModel();
        ASSERT_TRUE(model && model->getMesh());
        EXPECT_EQ(model->getMesh()->getVertexCount(), 12u);
        draw(*model);
        SceneGLTest::savePicture("package");
        expectExtruded("loaded from a package");
    }
    MeshTest::clearMeshLibrary();

    // A static mesh drawn from buffers: the face is detached (its copies in
    // place), and the buffers are made again with them.
    auto mesh = plane(SG::MESH_NORMALS | SG::MESH_STATIC);
    auto model = SceneTest::makeNode<SG::Model>("static");
    model->setMesh(mesh);
    model->update(0.0f);
    draw(*model);
    const bool buffers = mesh->getIndexBufferName() != 0;
    Core::Ref<SG::ExtrudeController> extrude(new SG::ExtrudeController);
    model->addController(extrude);
    ASSERT_EQ(extrude->addFace(kExtrudedFace, NodeKinds::constant(2.0f), Math::Vector3(0, 1, 0)), 0);
    EXPECT_EQ(mesh->getIndexBufferName(), 0u);
    model->update(0.0f);
    draw(*model);
    EXPECT_EQ(mesh->getIndexBufferName() != 0, buffers);
    EXPECT_EQ(GLTest::readPixel(column(kCentre[0]), row(0, kCentre[2])), kRed) << "never moved";
    EXPECT_EQ(GLTest::readPixel(column(kCentre[0]), row(2, kCentre[2])), kClear);
}

}
