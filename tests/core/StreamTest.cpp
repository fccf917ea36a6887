#include "core/Resource.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using TestSupport::bytes;

TEST(StringStream, StoresBytesAndOneZero)
{
    std::ostringstream out;
    Core::writeString(out, "Float");
    EXPECT_EQ(out.str(), bytes({0x46, 0x6C, 0x6F, 0x61, 0x74, 0x00}));
}

TEST(ResourceStream, EmptyResourceBody)
{
    Core::Resource resource;
    resource.setName("a");
    std::ostringstream out;
    resource.write(out);
    EXPECT_EQ(out.str(), bytes({0, 0, 0, 0, 0x61, 0, 0, 0, 0, 0}));
}
