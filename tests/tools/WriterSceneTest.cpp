#include "TestSupport.h"
#include "WriterTestSupport.h"
#include "core/Package.h"
#include "img/Image.h"
#include "rend/Shader.h"
#include "sg/mesh/Mesh.h"
#include "sg/nodes/Array.h"
#include "sg/nodes/Billboard.h"
#include "sg/nodes/CubeGrid.h"
#include "sg/nodes/Group.h"
#include "sg/nodes/Light.h"
#include "sg/nodes/Model.h"
#include "sg/nodes/Octree.h"
#include "sg/nodes/ParticleMesh.h"
#include "sg/nodes/Pipe.h"
#include "sg/nodes/Ribbon.h"
#include "sg/nodes/SoftMesh.h"
#include "sg/nodes/SplineMesh.h"
#include "sg/nodes/SplineOutline.h"
#include "sg/nodes/Terrain.h"
#include "sg/particles/ParticleOperator.h"
#include "sg/particles/Particles.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

// The names the nodes give: a LightWave object, a material of the render
// section and a picture.
constexpr const char* kMesh = "box.lwo";
constexpr const char* kMaterial = "Box";
constexpr const char* kImage = "height.png";

struct Names {
    Core::Ref<SG::Mesh> mesh;
    Core::Ref<Rend::Shader> material;
    Core::Ref<Img::Image2D> image;
};

// A node kind that names a mesh, a material or both, made with the names.
struct NodeKind {
    std::string name;
    std::function<Core::Ref<SG::Node>(const Names&)> make;
};

void PrintTo(const NodeKind& kind, std::ostream* out)
{
    *out << kind.name;
}

template <class T, class Set>
std::function<Core::Ref<SG::Node>(const Names&)> made(Set set)
{
    return [set](const Names& names) {
        Core::Ref<T> node(new T);
        set(*node, names);
        return Core::Ref<SG::Node>(node);
    };
}

const auto meshOnly = [](auto& node, const Names& n) { node.setMesh(n.mesh); };
const auto materialOnly = [](auto& node, const Names& n) { node.setMaterial(n.material); };
const auto meshAndMaterial = [](auto& node, const Names& n) {
    node.setMesh(n.mesh);
    node.setMaterial(n.material);
};

const NodeKind kKinds[] = {
    {"Model", made<SG::Model>(meshOnly)},
    {"SoftMesh", made<SG::SoftMesh>(meshOnly)},
    {"Octree", made<SG::Octree>(meshOnly)},
    {"SplineMesh", made<SG::SplineMesh>(meshOnly)},
    {"Array", made<SG::Array>(meshOnly)},
    {"ReflectionMesh", made<SG::ReflectionMesh>(meshOnly)},
    {"ParticleMesh", made<SG::ParticleMesh>(meshAndMaterial)},
    {"SplineOutline", made<SG::SplineOutline>(meshAndMaterial)},
    {"LightShaft", made<SG::LightShaft>(meshAndMaterial)},
    {"Particles", made<SG::Particles>(meshAndMaterial)},
    {"PointLight", made<SG::PointLight>(materialOnly)},
    {"Ribbon", made<SG::Ribbon>(materialOnly)},
    {"Pipe", made<SG::Pipe>(materialOnly)},
    {"Billboard", made<SG::Billboard>(materialOnly)},
    {"CubeGrid", made<SG::CubeGrid>([](SG::CubeGrid& node, const Names& n) { node.setShader(n.material); })},
    {"Terrain", made<SG::Terrain>([](SG::Terrain& node, const Names& n) {
         node.setShader(n.material);
         node.build(n.image);
     })},
};

// A 2 by 2 height picture, as a PNG of the description and as the image the
// node is made with.
std::string heightPng()
{
    ImageFixtures::PngPicture picture;
    picture.width = 2;
    picture.height = 2;
    picture.pixels = {0, 0, 0, 64, 64, 64, 128, 128, 128, 255, 255, 255};
    return ImageFixtures::writePng(picture);
}

const char* const kShow = R"(resource MeshResource "box.lwo" box.lwo
resource ImageResource "height.png" height.png
resource SceneResource "scenes.sg" kinds.scenes
render
    material "Box"
        colors diffuse 1 0 0 1
)";

class WriterSceneNames : public WriterTest::Fixture, public ::testing::WithParamInterface<NodeKind> {
protected:
    // The scene "kinds": a group holding the node, which gives the names.
    std::string sceneOf(const NodeKind& kind)
    {
        Names names;
        names.mesh = new SG::Mesh;
        names.mesh->setName(kMesh);
        names.material = new Rend::Shader(kMaterial);
        names.image = new Img::Image2D;
        names.image->allocate(2, 2, Img::PixelFormat::RGBA);
        names.image->setName(kImage);
        Core::Ref<SG::Scene> scene(new SG::Scene);
        scene->setName("kinds");
        Core::Ref<SG::Group> root(new SG::Group);
        root->setName("root");
        const Core::Ref<SG::Node> node = kind.make(names);
        node->setName("node");
        root->addChild(node);
        scene->setRoot(root);
        SG::SceneLibrary::instance().add(scene);
        const std::string file = WriterTest::sceneFile();
        SG::SceneLibrary::instance().clear();
        return file;
    }
};

// The writer reads the scene file as the player reads the scene resource,
// and writes the scenes back: read back as the player reads the package,
// they are the file's bytes, every name kept.
TEST_P(WriterSceneNames, KeepsTheNamesOfTheSceneFile)
{
    const std::string file = sceneOf(GetParam());
    writeFile("kinds.scenes", file);
    writeFile("box.lwo", WriterTest::boxObject(kMaterial));
    writeFile("height.png", heightPng());
    ASSERT_EQ(write(kShow), 0) << m_messages;

    SG::SceneLibrary::instance().clear();
    // What the package read stays in the libraries while it lasts.
    const Core::Ref<Core::QBCFormat> package = readBack();
    ASSERT_TRUE(SG::SceneLibrary::instance().find("kinds"));
    EXPECT_EQ(TestSupport::hex(WriterTest::sceneFile()), TestSupport::hex(file));
}

INSTANTIATE_TEST_SUITE_P(Kinds, WriterSceneNames, ::testing::ValuesIn(kKinds), TestSupport::CaseName());

}
