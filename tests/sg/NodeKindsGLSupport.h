#pragma once

// The GL side of the node-kind tests: a cleared window, an orthographic
// camera of 16 by 16 units (16 pixels a unit) and pixel counts.

#include "GLTestEnv.h"
#include "MeshGLSupport.h"
#include "NodeKindsTestSupport.h"
#include "TestRenderer.h"
#include "rend/Renderer.h"
#include "sg/nodes/Camera.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace NodeKinds {

using Pixel = std::array<std::uint8_t, 4>;
constexpr Pixel kClear{0, 0, 255, 255};
constexpr Pixel kRed{255, 0, 0, 255};

class GLFixture : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        MeshTest::prepareWindow(renderer);
        camera = SceneTest::makeNode<SG::OrthographicCamera>("camera", {0, 0, 10});
        camera->setWidth(16);
        camera->setHeight(16);
        lookFrom({0, 0, 10}, {0, 0, 0});
        glGetError();
    }
    void TearDown() override
    {
        renderer.setCamera(nullptr);
        renderer.resetStates();
        glColor4f(1, 1, 1, 1);
        EXPECT_NO_THROW(GLTest::checkError("test end"));
        Fixture::TearDown();
    }

    // Moves the camera and makes it the renderer's.
    void lookFrom(const Math::Vector3& position, const Math::Vector3& rotation)
    {
        camera->setPosition(position);
        camera->setRotation(rotation);
        camera->updateTransform();
        renderer.setCamera(camera.get());
    }

    // The node's render inside its world matrix, as the scene draws it.
    void draw(SG::Node& node)
    {
        node.updateTransform();
        renderer.pushTransform(node.getWorldMatrix());
        node.render(renderer);
        renderer.popTransform();
    }

    static int countInRow(int y, const Pixel& colour)
    {
        int n = 0;
        for (int x = 0; x < GLTest::kWidth; ++x)
            n += GLTest::readPixel(x, y) == colour ? 1 : 0;
        return n;
    }

    static int countInColumn(int x, const Pixel& colour)
    {
        int n = 0;
        for (int y = 0; y < GLTest::kHeight; ++y)
            n += GLTest::readPixel(x, y) == colour ? 1 : 0;
        return n;
    }

    GLTest::TestRenderer renderer;
    Core::Ref<SG::OrthographicCamera> camera;
};

}
