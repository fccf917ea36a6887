#pragma once

// What the particle memory tests share with the writer's, which check its
// count against the same links: a fixture over a package's memory total
// that starts and ends empty, and a system linked as a scene read links it.

#include "NodeKindsTestSupport.h"
#include "SceneTestSupport.h"
#include "core/MemoryTotal.h"
#include "sg/mesh/Mesh.h"
#include "sg/nodes/Group.h"
#include "sg/particles/ParticleEmitter.h"
#include "sg/particles/ParticleOperator.h"
#include "sg/particles/Particles.h"

#include <sstream>
#include <string>

namespace ParticlesMemoryTest {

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

    Core::Ref<SG::Group> m_root;
};

}
