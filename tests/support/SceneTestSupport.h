#pragma once

// What the scene tests share: the registry with every class so far and a
// node kind of the tests' own, which draws a coloured quad and records what
// it saw while it drew.

#include "StreamedObjects.h"
#include "TestRenderer.h"
#include "TestSupport.h"
#include "core/CreatorRegistry.h"
#include "core/Streamable.h"
#include "efx/Classes.h"
#include "math/Classes.h"
#include "math/Vector3.h"
#include "rend/Renderer.h"
#include "sg/Classes.h"
#include "sg/Node.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace SceneTest {

using Matrix = std::array<float, 16>;

inline Matrix glMatrix(GLenum name)
{
    Matrix m{};
    glGetFloatv(name, m.data());
    return m;
}

// What a quad node saw in one render.
struct Sight {
    std::string name;
    Matrix texture{};
    Matrix modelview{};
    Matrix projection{};
    bool lighting = false;
    bool colourWrites = false;
    GLint framebuffer = 0;
};

inline std::vector<Sight>& sights()
{
    static std::vector<Sight> s_sights;
    return s_sights;
}

// A drawable node whose render draws a quad of half size `half` in its z = 0
// plane, facing +z, in `colour`, with its object-space position as the
// texture coordinate, and records the GL state it found. Streams as a plain
// node record under "QuadNode".
class QuadNode : public SG::Node {
public:
    static constexpr const char* kStreamName = "QuadNode";

    QuadNode() { setDrawable(true); }

    void render(Rend::Renderer&) override
    {
        Sight sight;
        sight.name = getName();
        glGetFloatv(GL_TEXTURE_MATRIX, sight.texture.data());
        glGetFloatv(GL_MODELVIEW_MATRIX, sight.modelview.data());
        glGetFloatv(GL_PROJECTION_MATRIX, sight.projection.data());
        sight.lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
        GLboolean mask[4] = {};
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        sight.colourWrites = mask[0] == GL_TRUE;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &sight.framebuffer);
        sights().push_back(sight);

        glColor3f(colour.x, colour.y, colour.z);
        glNormal3f(0, 0, 1);
        glBegin(GL_QUADS);
        const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
        for (const auto& corner : corners) {
            glTexCoord4f(corner[0], corner[1], 0, 1);
            glVertex3f(corner[0], corner[1], 0);
        }
        glEnd();
    }

    Math::Vector3 colour{1, 1, 1};
    float half = 1.0f;
};

// A renderer with no window, for the scene code that takes one but draws
// nothing by itself; needs no GL context.
using NullRenderer = GLTest::NullRenderer;

// The Core, Math, SG and EFX classes with the quad node, as the player
// registers them; a fresh registry and scene library afterwards.
class Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        sights().clear();
        registerAll();
    }
    void TearDown() override
    {
        SG::SceneLibrary::destroyInstance();
        Core::CreatorRegistry::destroyInstance();
        EFX::setSceneEffectRow(nullptr);
    }

    static void registerAll()
    {
        Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
        registry.registerCoreClasses();
        Math::registerClasses();
        SG::registerClasses();
        EFX::registerClasses();
        registry.registerClass<QuadNode>(QuadNode::kStreamName);
    }
};

// The object's body as its own write gives it.
template <class T>
std::string body(const T& object)
{
    std::ostringstream out;
    object.write(out);
    return out.str();
}

using TestSupport::readStreamed;
using TestSupport::streamed;

template <class T>
Core::Ref<T> makeNode(const std::string& name, const Math::Vector3& position = Math::Vector3(0, 0, 0))
{
    Core::Ref<T> node(new T);
    node->setName(name);
    node->setPosition(position);
    return node;
}

// The scene library as a scene resource writes it.
inline std::string writtenScenes()
{
    SG::SceneResource resource;
    std::ostringstream out;
    resource.write(out);
    return out.str();
}

// A scene of root, alone in the library, written; the library is left empty.
inline std::string storeScene(const Core::Ref<SG::Node>& root, const std::string& name)
{
    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName(name);
    scene->setRoot(root);
    SG::SceneLibrary::instance().clear();
    SG::SceneLibrary::instance().add(scene);
    const std::string stored = writtenScenes();
    SG::SceneLibrary::instance().clear();
    return stored;
}

// Reads stored into the library, which must write the same bytes back;
// the one scene read, or none.
inline Core::Ref<SG::Scene> reloadScene(const std::string& stored)
{
    SG::SceneResource loaded;
    std::istringstream in(stored);
    loaded.read(in);
    const auto& scenes = SG::SceneLibrary::instance().getScenes();
    EXPECT_EQ(scenes.size(), 1u);
    EXPECT_EQ(TestSupport::hex(writtenScenes()), TestSupport::hex(stored));
    return scenes.size() == 1 ? scenes[0] : Core::Ref<SG::Scene>();
}

// What the library holds now (after updates, say) reads back and writes
// the same bytes.
inline void expectScenesRewriteUnchanged()
{
    const std::string updated = writtenScenes();
    SG::SceneLibrary::instance().clear();
    SG::SceneResource again;
    std::istringstream in(updated);
    again.read(in);
    EXPECT_EQ(TestSupport::hex(writtenScenes()), TestSupport::hex(updated));
}

}
