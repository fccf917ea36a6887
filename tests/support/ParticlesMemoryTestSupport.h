#pragma once

// What the particle memory tests share with the writer's, which check its
// count against the same links: a fixture over a package's memory total
// that starts and ends empty, a system linked as a scene read links it,
// past the total or within its record limit.

#include "NodeKindsTestSupport.h"
#include "SceneTestSupport.h"
#include "core/MemoryTotal.h"
#include "sg/mesh/Mesh.h"
#include "sg/nodes/Group.h"
#include "sg/particles/ParticleEmitter.h"
#include "sg/particles/ParticleOperator.h"
#include "sg/particles/Particles.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

namespace ParticlesMemoryTest {

// A system whose emitters ask `asked`, with `reflections` reflection
// operators over a fan of `triangles`: each adds 1 + t / 8 units of work a
// record, so the record limit is 100,000 / the work. It holds `records`.
struct LimitCase {
    const char* name;
    float asked;
    int reflections;
    int triangles;
    std::size_t records;
};

inline void PrintTo(const LimitCase& c, std::ostream* out)
{
    *out << c.name;
}

// 16 reflections of 7,001 units each pass the 100,000 units a node holds:
// a limit of 0. One of 199 units and a record's own make 200: a limit of 500.
inline const LimitCase kLimits[] = {
    {"LimitZero", 5000.0f, 16, 56000, 0},
    {"LimitBelowTheReserve", 100.0f, 1, 1584, 500},
    {"AskingPastALimitBelowTheReserve", 5000.0f, 1, 1584, 500},
    {"AskingBelowTheReserve", 100.0f, 0, 0, SG::Particles::kReservedRecords},
    {"AskingAboveTheReserve", 3000.0f, 0, 0, 3000},
};

// Past the total: room for this many whole records and this many bytes of
// another, fewer records than the reserve.
inline constexpr std::size_t kRecordsInTheRoom = 100;
inline constexpr std::uint64_t kPartOfARecord = 50;

class Fixture : public NodeKinds::MemoryFixture {
protected:
    void TearDown() override
    {
        m_root = nullptr;
        NodeKinds::MemoryFixture::TearDown();
    }

    // A system whose emitter asks `asked` records (a burst owed), with
    // `reflections` reflection operators over `mesh`, read from its stored
    // form and linked by name as a scene read links it.
    Core::Ref<SG::Particles> linked(float asked, int reflections = 0, const Core::Ref<SG::Mesh>& mesh = {})
    {
        auto root = SceneTest::makeNode<SG::Group>("root");
        auto emitter = SceneTest::makeNode<SG::NewtonEmitter>("newton");
        emitter->getProps().spawnAccumulator = asked;
        root->addChild(emitter);
        Core::Ref<SG::Particles> stored = SceneTest::makeNode<SG::Particles>("smoke");
        stored->addEmitter(emitter);
        for (int k = 0; k < reflections; ++k) {
            auto reflection = SceneTest::makeNode<SG::ReflectionMesh>("mirror " + std::to_string(k));
            reflection->setMesh(mesh);
            root->addChild(reflection);
            stored->addOperator(reflection);
        }
        auto particles = SceneTest::makeNode<SG::Particles>("smoke");
        root->addChild(particles);
        std::stringstream bytes;
        stored->write(bytes);
        particles->read(bytes);
        particles->link(root);
        m_root = root;
        return particles;
    }

    // A system whose emitters ask 50,000 records, linked with the room for
    // kRecordsInTheRoom and a part of another left.
    Core::Ref<SG::Particles> linkedPastTheTotal()
    {
        m_rest.set(Core::MemoryTotal::getRoom() - kRecordsInTheRoom * sizeof(SG::Particle) - kPartOfARecord,
                   "the rest");
        return linked(50000.0f);
    }

    // The case's system linked in a new package, its reflections' planes
    // made before.
    Core::Ref<SG::Particles> linkedAtLimit(const LimitCase& c)
    {
        const Core::Ref<SG::Mesh> mesh = c.triangles > 0 ? NodeKinds::fan(c.triangles) : Core::Ref<SG::Mesh>();
        if (mesh)
            mesh->buildEdgePlanes();
        Core::MemoryTotal::reset();
        return linked(c.asked, c.reflections, mesh);
    }

    Core::Ref<SG::Group> m_root;
};

}
