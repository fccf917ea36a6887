#pragma once

// A picture of the GL test window, to be looked at.

#include "GLTestEnv.h"
#include "ImageFixtures.h"
#include "TestSupport.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace SceneGLTest {

// With TAVRO_SAVE_PICTURES set, the frame as <suite>.<test name>[.<tag>].png
// in the working folder; the '/' of a parameterised name becomes '_'.
inline void savePicture(const std::string& tag = "")
{
    if (!std::getenv("TAVRO_SAVE_PICTURES"))
        return;
    ImageFixtures::PngPicture picture;
    picture.width = GLTest::kWidth;
    picture.height = GLTest::kHeight;
    std::vector<std::uint8_t> rgba(std::size_t(GLTest::kWidth) * GLTest::kHeight * 4);
    glReadPixels(0, 0, GLTest::kWidth, GLTest::kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = GLTest::kHeight - 1; y >= 0; --y)
        for (int x = 0; x < GLTest::kWidth; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                picture.pixels.push_back(rgba[(std::size_t(y) * GLTest::kWidth + std::size_t(x)) * 4 + c]);
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    if (!tag.empty())
        name += "." + tag;
    for (char& ch : name)
        if (ch == '/')
            ch = '_';
    TestSupport::writeFile(name + ".png", ImageFixtures::writePng(picture));
}

}
