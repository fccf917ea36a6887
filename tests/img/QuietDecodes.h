#pragma once

// A picture loader's decodes, each checked to print nothing of the decoding
// library's own and to keep the reason of a failure.

#include "img/Image.h"
#include "img/PictureLoader.h"

#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct QuietDecode {
    const char* name;
    std::string bytes;
    bool decodes;
    std::string error;
};

inline void expectQuietDecodes(Img::PictureLoader& loader, const std::string& fileName, Img::PixelFormat format,
                               const std::vector<QuietDecode>& cases)
{
    for (const QuietDecode& c : cases) {
        testing::internal::CaptureStderr();
        const Core::Ref<Img::Image> image =
            loader.load2D(ImageFixtures::makeResource(fileName, c.bytes), static_cast<std::int32_t>(format));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        EXPECT_EQ(static_cast<bool>(image), c.decodes) << c.name;
        EXPECT_EQ(loader.getLastError(), c.error) << c.name;
    }
}
