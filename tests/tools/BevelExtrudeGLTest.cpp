#include "ScenePackageTestSupport.h"
#include "WriterTestSupport.h"
#include "TestSupport.h"
#include "sg/mesh/Mesh.h"
#include "sg/scene/SceneLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// How an extruded face shows is the scene graph's own test, on the package
// its classes write; here the writer, which reads the scene file against
// the mesh it imports (and the extrude controller changes that mesh), must
// make that same package of the two files.
class WriterExtrude : public WriterTest::Fixture {};

TEST_F(WriterExtrude, AMeshAndTheSceneExtrudingItMakeThePackageTheClassesWrite)
{
    const std::string expected = ScenePackageTest::planePackage();
    writeFile("plane.msh", ScenePackageTest::planeMeshFile());
    SG::SceneLibrary::instance().add(ScenePackageTest::planeScene(ScenePackageTest::plane(SG::MESH_DYNAMIC)));
    writeFile("plane.scenes", WriterTest::sceneFile());
    SG::SceneLibrary::instance().clear();

    ASSERT_EQ(write("resource MeshResource \"plane.msh\" plane.msh\n"
                    "    Flags = " + std::to_string(ScenePackageTest::kPlaneResourceFlags) + "\n"
                    "resource SceneResource \"scenes.sg\" plane.scenes\n"),
              0)
        << m_messages;
    EXPECT_EQ(TestSupport::hex(TestSupport::readFile(output() / Writer::kPackageName)), TestSupport::hex(expected));
}

}
