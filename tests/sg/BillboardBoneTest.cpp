/*
 * Reads hand-built byte records into billboards and bones and checks the state that results. The
 * body helpers lay out the fields in the order the read methods expect, starting with the common
 * node record. The remaining tests set values directly and check bounds, transparency, written
 * bytes or world positions.
 */
#include "NodeKindsTestSupport.h"
#include "TestSupport.h"
#include "sg/nodes/Billboard.h"
#include "sg/nodes/Bone.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using NodeKinds::nodeRecord;

// The fields carry no names, so their order must match Billboard's read.
std::string billboardBody(float x, float y, const std::string& material)
{
    std::string body = nodeRecord("b");
    NodeKinds::appendI32(body, 2);
    TestSupport::appendF32(body, x);
    TestSupport::appendF32(body, y);
    TestSupport::appendString(body, material);
    return body;
}

Core::Ref<SG::Billboard> readBillboard(const std::string& body)
{
    Core::Ref<SG::Billboard> billboard(new SG::Billboard);
    std::istringstream in(body);
    billboard->read(in);
    return billboard;
}

class SGBillboard : public NodeKinds::Fixture {};

TEST_F(SGBillboard, ReadSizeGivesTheBoundsTheLargerHalf)
{
    // The radius is the larger of the two stored sizes, whichever comes first: (2, 5) gives 5 and
    // (3, 1) gives 3.
    EXPECT_EQ(readBillboard(billboardBody(2, 5, ""))->getLocalBounds().radius(), 5.0f);
    EXPECT_EQ(readBillboard(billboardBody(3, 1, ""))->getLocalBounds().radius(), 3.0f);
    const SG::Billboard fresh;
    EXPECT_EQ(fresh.getLocalBounds().radius(), 1.0f);
    EXPECT_TRUE(fresh.isDrawable());
    EXPECT_EQ(fresh.getMode(), 2);
}

TEST_F(SGBillboard, ABlendedMaterialMakesItTransparent)
{
    // Shaders are registered before the billboards are read, since the record holds just a name to
    // look up.
    const auto blended = NodeKinds::addShader("glow", true);
    NodeKinds::addShader("flat");
    const auto glowing = readBillboard(billboardBody(1, 1, "glow"));
    EXPECT_EQ(glowing->getMaterial(), blended);
    EXPECT_TRUE(glowing->isTransparent());

    const auto flat = readBillboard(billboardBody(1, 1, "flat"));
    EXPECT_TRUE(flat->getMaterial());
    EXPECT_FALSE(flat->isTransparent());

    // A name no shader has: no material, opaque, still drawable.
    glowing->setMaterial(Rend::ShaderLibrary::instance()->find("nothing"));
    EXPECT_FALSE(glowing->getMaterial());
    EXPECT_FALSE(glowing->isTransparent());
    EXPECT_TRUE(glowing->isDrawable());
}

std::string boneBody(float radius, std::uint32_t count, int entries)
{
    std::string body = nodeRecord("bone");
    TestSupport::appendF32(body, radius);
    TestSupport::appendU32(body, count);
    for (int i = 0; i < entries; ++i)
        for (float value : {0.5f, 1.0f, 2.0f, 3.0f})
            TestSupport::appendF32(body, value + static_cast<float>(i));
    return body;
}

class SGBone : public NodeKinds::Fixture {};

TEST_F(SGBone, ReadStoresRadiusAndEntries)
{
    SG::Bone bone;
    std::istringstream in(boneBody(-2.0f, 2, 2));
    bone.read(in);
    EXPECT_EQ(bone.getRadius(), -2.0f);
    // Reading takes a negative radius unchanged, and the bounds pass it on.
    EXPECT_EQ(bone.getLocalBounds().radius(), -2.0f) << "stored as read";
    ASSERT_EQ(bone.getInfluenceCount(), 2u);
    EXPECT_EQ(bone.getWeight(1), 1.5f);
    EXPECT_EQ(bone.getRestPosition(1), Math::Vector3(2, 3, 4));
    EXPECT_FALSE(bone.isDrawable());

    SG::Bone empty;
    std::istringstream none(boneBody(1.0f, 0, 0));
    empty.read(none);
    EXPECT_EQ(empty.getInfluenceCount(), 0u);
}

TEST_F(SGBone, ACountBeyondTheEntriesIsRefusedWithoutSizingAnything)
{
    // Two entries follow in both cases: 3 is one too many, and 0xffffffff would demand a huge
    // allocation if the count were trusted.
    for (const std::uint32_t count : {3u, 0xffffffffu}) {
        SG::Bone bone;
        std::istringstream in(boneBody(1.0f, count, 2));
        TestSupport::expectRuntimeError([&] { bone.read(in); }, "bone influences cut short");
    }
}

TEST_F(SGBone, ResizedInfluencesWriteZeroEntries)
{
    SG::Bone bone;
    bone.setName("bone");
    bone.resizeInfluences(3);
    std::ostringstream out;
    bone.write(out);
    // Three entries of four 4-byte floats make the 48 zero bytes.
    EXPECT_EQ(TestSupport::hex(out.str()), TestSupport::hex(boneBody(1.0f, 3, 0) + std::string(48, '\0')));
}

TEST_F(SGBone, RadiusSetterAndWorldPoints)
{
    SG::Bone bone;
    bone.setRadius(0.0f);
    // The setter stores -1 in place of zero.
    EXPECT_EQ(bone.getRadius(), -1.0f);
    bone.setRadius(4.0f);
    EXPECT_EQ(bone.getLocalBounds().radius(), 4.0f);
    bone.setPosition({1, 2, 3});
    // The world matrix must be refreshed before toWorld; (1, 0, 0) moved by (1, 2, 3) is then (2,
    // 2, 3).
    bone.updateTransform();
    EXPECT_EQ(bone.toWorld({1, 0, 0}), Math::Vector3(2, 2, 3));
}

}
