// The package's memory total refuses an effect's init past it before the
// effect allocates anything. The writer's tests hold the walk of every
// class against what the writer counts.
#include "GeometryGLFixture.h"
#include "core/MemoryTotal.h"
#include "efx/geometry/TunnelEffect.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using GeometryTest::setInteger;
using GeometryTest::setString;
using EffectMemory = GeometryTest::MemoryGLFixture;

// The tunnel the total refuses allocates nothing: the message names it and
// all it needs, its vertices and its indices together.
TEST_F(EffectMemory, ATunnelPastTheTotalIsRefusedByName)
{
    Core::Ref<EFX::TunnelEffect> tunnel(new EFX::TunnelEffect);
    tunnel->setName("t");
    setString(*tunnel, "Texture", "grid");
    setInteger(*tunnel, "Rows", 512);
    setInteger(*tunnel, "Cols", 256);
    GeometryTest::addGridTexture("grid");
    Core::MemoryTotal::reset();
    Core::MemoryCharge others;
    others.set(Core::MemoryTotal::kLimit - 4 * 1024 * 1024, "others");
    try {
        tunnel->init();
        ADD_FAILURE() << "init passed the total";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "tunnel effect \"t\" needs 8 MiB, past the package's 1024 MiB of memory");
    }
    EXPECT_TRUE(tunnel->getVertices().empty());
    EXPECT_EQ(Core::MemoryTotal::getHeld(), others.getBytes());
}

}
