// SG::Scene::update of a 10,001-node tree three levels deep (a root, 100
// groups, 99 leaves under each) against a flat loop over the same transforms
// in an array, doing the same matrix products, world values and world
// bounds; the update should take at most 1.5 times as long.
//   build/release/bench/SceneBench --benchmark_repetitions=10
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// (one command line).
#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "sg/nodes/Group.h"
#include "sg/scene/Scene.h"
#include "vis/BoundingSphere.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

constexpr int kGroups = 100;
constexpr int kLeaves = 99;

// Varied transforms, the same for both sides.
Math::Vector3 varied(int i, float scale)
{
    // Depends on the arguments alone, so both sides get equal inputs. The third component cycles
    // from 0 to 0.6 times scale: i = 9 with scale 3 gives 2 * 0.1 * 3 = 0.6.
    return Math::Vector3(std::sin(static_cast<float>(i)) * scale, std::cos(static_cast<float>(i) * 0.5f) * scale,
                         static_cast<float>(i % 7) * 0.1f * scale);
}

struct Transform {
    Math::Vector3 pivot, position, scale, rotation;
};

Transform transformOf(int i)
{
    // Staggered indices give a node's four vectors different values. The scale's components stay
    // between 0.9 and 1.1, so products down the tree can't collapse to zero.
    return Transform{varied(i, 0.5f), varied(i + 1, 3.0f), Math::Vector3(1, 1, 1) + varied(i + 2, 0.1f),
                     varied(i + 3, 1.0f)};
}

void apply(SG::Node& node, const Transform& t)
{
    node.setPivotPoint(t.pivot);
    node.setPosition(t.position);
    node.setScale(t.scale);
    node.setRotation(t.rotation);
}

// Numbers the nodes in pre-order, which must match Flat's constructor for both sides to do the
// same work: the root is 0, group g is 1 + 100g and its leaf l is 2 + 100g + l, ending at 10,000.
Core::Ref<SG::Scene> makeScene()
{
    Core::Ref<SG::Scene> scene(new SG::Scene);
    Core::Ref<SG::Group> root(new SG::Group);
    int index = 0;
    apply(*root, transformOf(index++));
    for (int g = 0; g < kGroups; ++g) {
        Core::Ref<SG::Group> group(new SG::Group);
        apply(*group, transformOf(index++));
        for (int l = 0; l < kLeaves; ++l) {
            Core::Ref<SG::Group> leaf(new SG::Group);
            apply(*leaf, transformOf(index++));
            group->addChild(leaf);
        }
        root->addChild(group);
    }
    scene->setRoot(root);
    return scene;
}

// The same tree as flat arrays in pre-order, each entry with its parent's
// index (-1 for the root).
struct Flat {
    // One index describes the same node in all these vectors, so they have to grow together, as
    // they do in add.
    std::vector<Transform> transforms;
    std::vector<int> parents;
    std::vector<Math::Matrix4> local, world;
    std::vector<Math::Vector3> worldScale, worldRotation, worldPosition;
    std::vector<Vis::BoundingSphere> localBounds, worldBounds;

    Flat()
    {
        int index = 0;
        add(transformOf(index++), -1);
        for (int g = 0; g < kGroups; ++g) {
            const int group = add(transformOf(index++), 0);
            for (int l = 0; l < kLeaves; ++l)
                add(transformOf(index++), group);
        }
    }

    // Returns the new entry's index, for use as a parent. A parent must be added before its
    // children, because update makes a single forward pass.
    int add(const Transform& t, int parent)
    {
        transforms.push_back(t);
        parents.push_back(parent);
        local.emplace_back();
        world.emplace_back();
        worldScale.emplace_back();
        worldRotation.emplace_back();
        worldPosition.emplace_back();
        localBounds.emplace_back();
        worldBounds.emplace_back();
        return static_cast<int>(transforms.size()) - 1;
    }

    void update()
    {
        for (std::size_t i = 0; i < transforms.size(); ++i) {
            const Transform& t = transforms[i];
            Math::Matrix4 position, pivot, rotation, scale, unpivot;
            position.setTranslation(t.position);
            pivot.setTranslation(t.pivot);
            rotation.setRotationHPB(t.rotation.x, t.rotation.y, t.rotation.z);
            scale.setScale(t.scale);
            unpivot.setTranslation(t.pivot.negated());
            // For a point this reads right to left: the pivot moves to the origin, scale and
            // rotation apply there, then the pivot moves back and the position is added. The pivot
            // itself therefore lands at position + pivot whatever the rotation and scale.
            local[i] = position * pivot * rotation * scale * unpivot;
            const int p = parents[i];
            // The parent's index is lower, so its world values already belong to this update.
            if (p >= 0) {
                const auto parent = static_cast<std::size_t>(p);
                world[i] = world[parent] * local[i];
                worldScale[i] = worldScale[parent].multiply(t.scale);
                // Angles are summed per component, not extracted from the world matrix.
                worldRotation[i] = worldRotation[parent] + t.rotation;
            } else {
                world[i] = local[i];
                worldScale[i] = t.scale;
                worldRotation[i] = t.rotation;
            }
            worldPosition[i] = world[i].transformPoint(Math::Vector3(0, 0, 0));
            // Finds the component of largest magnitude, keeping the lower axis on a tie. A world
            // scale of (1.0, -1.2, 0.9) gives axis 1, and the fabs on the radius factor makes it
            // 1.2 rather than -1.2.
            int axis = 0;
            for (int k = 1; k < 3; ++k)
                if (std::fabs(worldScale[i][k]) > std::fabs(worldScale[i][axis]))
                    axis = k;
            worldBounds[i].set(world[i].transformPoint(localBounds[i].center()),
                               localBounds[i].radius() * std::fabs(worldScale[i][axis]));
        }
    }
};

void SceneUpdate(benchmark::State& state)
{
    // Built ahead of the loop, so construction isn't timed.
    const Core::Ref<SG::Scene> scene = makeScene();
    float t = 0.0f;
    for (auto _ : state) {
        scene->update(t);
        t += 0.01f;
        benchmark::DoNotOptimize(scene->getRoot()->getWorldPosition());
    }
}

void FlatLoop(benchmark::State& state)
{
    Flat flat;
    for (auto _ : state) {
        flat.update();
        // Exposes the array's address, so that ClobberMemory counts as a possible read of the
        // positions and the compiler has to keep the writes.
        benchmark::DoNotOptimize(flat.worldPosition.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(SceneUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(FlatLoop)->Unit(benchmark::kMicrosecond);

}
