#include "NodeKindsGLSupport.h"
#include "rend/GLSLProgram.h"
#include "sg/nodes/Light.h"
#include "sg/scene/Collector.h"
#include "sg/scene/ScenePPL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using NodeKinds::Pixel;
using SceneTest::makeNode;

// What the plane saw in one pass.
struct Pass {
    std::string light;
    std::string program;
    bool blending = false;
    bool depthWrites = false;
};

std::vector<Pass>& passes()
{
    static std::vector<Pass> s_passes;
    return s_passes;
}

// A lit plane of 16 by 16 units in its z = 0 plane, facing +z, finely cut so
// that per-vertex lighting shows where each light falls.
class PlaneNode : public SG::Node {
public:
    PlaneNode()
    {
        setDrawable(true);
        setLocalBounds(Vis::BoundingSphere(Math::Vector3(0, 0, 0), 12));
    }

    void render(Rend::Renderer& renderer) override
    {
        Pass pass;
        for (int slot = 0; slot < renderer.getLightSlotCount(); ++slot)
            if (auto* light = dynamic_cast<SG::Light*>(renderer.getLight(slot)))
                pass.light += light->getName();
        if (renderer.getCurrentProgram())
            pass.program = renderer.getCurrentProgram()->getName();
        pass.blending = glIsEnabled(GL_BLEND) == GL_TRUE;
        GLboolean depthWrites = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
        pass.depthWrites = depthWrites == GL_TRUE;
        passes().push_back(pass);

        glColor3f(1, 1, 1);
        constexpr int kCells = 32;
        constexpr float kStep = 16.0f / kCells;
        glNormal3f(0, 0, 1);
        for (int row = 0; row < kCells; ++row) {
            const float y = -8.0f + kStep * static_cast<float>(row);
            glBegin(GL_QUAD_STRIP);
            for (int column = 0; column <= kCells; ++column) {
                const float x = -8.0f + kStep * static_cast<float>(column);
                glVertex3f(x, y, 0);
                glVertex3f(x, y + kStep, 0);
            }
            glEnd();
        }
    }
};

// One point light of a diffuse kind, strong near its foot and nothing at
// the far side of the plane.
Core::Ref<SG::PointLight> pointLight(const std::string& name, float x)
{
    auto light = makeNode<SG::PointLight>(name, {x, 0, 1});
    light->setAttenuation(1, 0, 0.5f);
    light->setDiffuse({1, 1, 1, 1});
    return light;
}

// A per-pixel point light that writes its light to green alone, so that a
// pass drawn with it tells itself from the fixed-function one.
Core::Ref<Rend::GLSLProgram> program(const std::string& name)
{
    Core::Ref<Rend::GLSLProgram> program(new Rend::GLSLProgram);
    program->setName(name);
    program->setVertexSource(R"(
varying vec3 position;
varying vec3 normal;
void main()
{
    position = vec3(gl_ModelViewMatrix * gl_Vertex);
    normal = gl_NormalMatrix * gl_Normal;
    gl_Position = ftransform();
}
)");
    program->setFragmentSource(R"(
varying vec3 position;
varying vec3 normal;
void main()
{
    vec3 toLight = gl_LightSource[0].position.xyz - position;
    float d = length(toLight);
    float attenuation = 1.0 / (gl_LightSource[0].constantAttenuation
        + gl_LightSource[0].linearAttenuation * d + gl_LightSource[0].quadraticAttenuation * d * d);
    float diffuse = max(dot(normalize(normal), toLight / d), 0.0) * attenuation;
    gl_FragColor = vec4(0.0, diffuse * gl_LightSource[0].diffuse.g, 0.0, 1.0);
}
)");
    return program;
}

// A scene of a plane, the fixture's camera from its first switch and the
// given lights, depth-tested as a scene usually is, without global ambient.
class SGScenePPLGL : public NodeKinds::GLFixture {
protected:
    void SetUp() override
    {
        GLFixture::SetUp();
        passes().clear();
        root = makeNode<SG::Group>("root");
        root->addChild(camera);
        root->addChild(makeNode<PlaneNode>("plane"));
        scene = Core::Ref<SG::ScenePPL>(new SG::ScenePPL);
        scene->setRoot(root);
        scene->addCamera(0, camera);
        const float none[4] = {0, 0, 0, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glClearDepth(1);
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override
    {
        for (const auto& entry : renderer.getPrograms())
            entry->release();
        const float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glDisable(GL_DEPTH_TEST);
        scene.reset();
        root.reset();
        GLFixture::TearDown();
    }

    void draw(bool keepCamera)
    {
        root->update(0);
        SG::CameraCollector collector(camera->getWorldPosition());
        scene->renderPerPixelLighting(collector, renderer, keepCamera);
    }

    // Every state the passes changed is back as the scene found it.
    void expectStateRestored()
    {
        EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
        EXPECT_EQ(GLTest::getInteger(GL_BLEND_SRC), GL_SRC_ALPHA);
        EXPECT_EQ(GLTest::getInteger(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_EQ(GLTest::getInteger(GL_DEPTH_FUNC), GL_LESS);
        EXPECT_EQ(GLTest::getInteger(GL_DEPTH_WRITEMASK), GL_TRUE);
        EXPECT_TRUE(renderer.isBlendStateEnabled());
        EXPECT_TRUE(renderer.isZBufferStateEnabled());
        EXPECT_TRUE(renderer.isProgramStateEnabled());
        EXPECT_FALSE(renderer.getCurrentProgram());
        EXPECT_FALSE(renderer.isProgramInUse());
        EXPECT_FALSE(scene->getCurrentProgram());
        EXPECT_EQ(glGetHandleARB(GL_PROGRAM_OBJECT_ARB), 0u);
        EXPECT_EQ(renderer.getUsedLightMask(), 0u);
        EXPECT_EQ(glIsEnabled(GL_LIGHTING), GL_FALSE);
        for (int slot = 0; slot < renderer.getLightSlotCount(); ++slot)
            EXPECT_EQ(glIsEnabled(GL_LIGHT0 + static_cast<GLenum>(slot)), GL_FALSE) << slot;
    }

    Core::Ref<SG::Group> root;
    Core::Ref<SG::ScenePPL> scene;
};

// Each light lights the half of the plane below it, whether the passes run
// fixed-function or with the point-light program: the second pass adds to
// the first on the surfaces the first left in the depth buffer.
TEST_F(SGScenePPLGL, TwoPointLightsLightBothHalvesOfAPlane)
{
    root->addChild(pointLight("left", -4));
    root->addChild(pointLight("right", 4));
    struct Case {
        const char* name;
        bool withProgram;
    };
    for (const Case& entry : {Case{"fixed function", false}, Case{"program", true}}) {
        SCOPED_TRACE(entry.name);
        if (entry.withProgram)
            renderer.addProgram(program("ppl_pointlight.glsl"));
        passes().clear();
        renderer.clearColorBuffer();
        glClear(GL_DEPTH_BUFFER_BIT);
        renderer.setCamera(nullptr);
        draw(false);

        const Pixel left = GLTest::readPixel(64, 128);
        const Pixel right = GLTest::readPixel(192, 128);
        const Pixel middle = GLTest::readPixel(128, 128);
        const int channel = entry.withProgram ? 1 : 0;
        EXPECT_GT(left[channel], 110) << int(left[channel]);
        EXPECT_GT(right[channel], 110) << int(right[channel]);
        EXPECT_LT(middle[channel], 40) << int(middle[channel]);
        if (entry.withProgram) {
            EXPECT_EQ(left[0], 0);
            EXPECT_EQ(right[0], 0);
        } else {
            EXPECT_EQ(left[1], left[0]);
        }

        ASSERT_EQ(passes().size(), 2u);
        const std::string expectedProgram = entry.withProgram ? "ppl_pointlight.glsl" : "";
        EXPECT_EQ(passes()[0].light, "left");
        EXPECT_EQ(passes()[1].light, "right");
        for (const Pass& pass : passes())
            EXPECT_EQ(pass.program, expectedProgram);
        EXPECT_FALSE(passes()[0].blending);
        EXPECT_TRUE(passes()[0].depthWrites);
        EXPECT_TRUE(passes()[1].blending);
        EXPECT_FALSE(passes()[1].depthWrites);

        expectStateRestored();
        EXPECT_EQ(renderer.getCamera(), nullptr);
        EXPECT_FALSE(scene->getActiveCamera());
    }
}

// One pass per light with its kind's program, none for a projective light;
// no light draws nothing; a kept camera stays the renderer's.
TEST_F(SGScenePPLGL, EachPassTakesTheProgramOfItsLightsKind)
{
    draw(true);
    EXPECT_TRUE(passes().empty());
    EXPECT_EQ(GLTest::readPixel(128, 128), NodeKinds::kClear);

    for (const char* name : {"ppl_dirlight.glsl", "ppl_pointlight.glsl", "ppl_spotlight.glsl"})
        renderer.addProgram(program(name));
    root->addChild(makeNode<SG::DirectionalLight>("directional", {0, 0, 5}));
    root->addChild(makeNode<SG::SpotLight>("spot", {0, 0, 5}));
    root->addChild(pointLight("point", 0));
    root->addChild(makeNode<SG::ProjectiveLight>("projective", {0, 0, 5}));
    draw(true);

    std::vector<std::pair<std::string, std::string>> seen;
    for (const Pass& pass : passes())
        seen.emplace_back(pass.light, pass.program);
    std::sort(seen.begin(), seen.end());
    const std::vector<std::pair<std::string, std::string>> expected{{"directional", "ppl_dirlight.glsl"},
                                                                    {"point", "ppl_pointlight.glsl"},
                                                                    {"projective", ""},
                                                                    {"spot", "ppl_spotlight.glsl"}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(scene->getLights().size(), 4u);
    expectStateRestored();
    EXPECT_EQ(renderer.getCamera(), camera.get());
}

}
