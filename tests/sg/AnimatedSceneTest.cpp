/*
 * Builds one scene with deformers on a mesh and other controllers on a camera, a light, two spline
 * nodes and a light shaft, then stores it, reads it back, updates the copy and checks that it
 * rewrites unchanged. The mesh lives in the shared mesh library, outside the stored scene, so the
 * copy's updates show in the mesh the test still holds. The library therefore has to hold the mesh
 * before the scene is read, and is cleared at both ends.
 */
#include "NodeKindsTestSupport.h"
#include "TestSupport.h"
#include "params/Variable.h"
#include "sg/controllers/CameraLightControllers.h"
#include "sg/controllers/LaggingControllers.h"
#include "sg/controllers/MeltController.h"
#include "sg/controllers/MeshDeformer.h"
#include "sg/controllers/NodeParameterControllers.h"
#include "sg/controllers/PerlinController.h"
#include "sg/controllers/PoleControllers.h"
#include "sg/controllers/SinWaveController.h"
#include "sg/controllers/TaperControllers.h"
#include "sg/controllers/TwistControllers.h"
#include "sg/controllers/WaveControllers.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Light.h"
#include "sg/nodes/Model.h"
#include "sg/nodes/SplineMesh.h"
#include "sg/nodes/SplineOutline.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace {

template <class T>
Core::Ref<T> make()
{
    return Core::Ref<T>(new T);
}

// Sets a controller's parameter by name. The parameter must exist, since the result of find() is
// dereferenced at once; if it is not a float, the cast to a reference throws std::bad_cast and the
// test fails.
void setFloat(SG::Controller& c, const char* name, float value)
{
    dynamic_cast<Core::FloatVariable&>(*c.find(name)).setValue(value);
}

class AnimatedScene : public NodeKinds::Fixture {};

// As the scene fuzz target does: a scene with every controller kind reads,
// updates without a renderer at a few times, and writes back the same
// bytes; the deformers move a dynamic mesh and leave it finite.
TEST_F(AnimatedScene, EveryControllerKindReadsUpdatesAndWritesBack)
{
    // Cleared first so that a mesh left by another test cannot be found in place of this one.
    MeshTest::clearMeshLibrary();
    auto mesh = NodeKinds::fan(6, "wobble");
    mesh->setFlags(SG::MESH_DYNAMIC);
    SG::MeshLibrary::instance().add(mesh);

    auto root = SceneTest::makeNode<SG::Group>("root");
    auto model = SceneTest::makeNode<SG::Model>("model");
    model->setMesh(mesh);
    // Parameters are set before the controller joins the model. Controllers without a setFloat()
    // call run at their defaults, so both kinds of value go through the stored form.
    auto bend = make<SG::BendController>();
    setFloat(*bend, "Angle", 0.5f);
    model->addController(bend);
    auto pole = make<SG::Pole1DController>();
    setFloat(*pole, "Radius", 3.0f);
    setFloat(*pole, "Factor", 0.5f);
    model->addController(pole);
    model->addController(make<SG::Pole2DController>());
    auto taper = make<SG::Taper1DController>();
    setFloat(*taper, "Radius", 2.0f);
    setFloat(*taper, "Factor", 1.5f);
    model->addController(taper);
    model->addController(make<SG::Taper2DController>());
    auto twist = make<SG::TwistController>();
    setFloat(*twist, "Angle", 0.3f);
    model->addController(twist);
    auto vortex = make<SG::VortexController>();
    setFloat(*vortex, "Radius", 3.0f);
    setFloat(*vortex, "Angle", 0.3f);
    model->addController(vortex);
    auto sine = make<SG::SinWaveController>();
    setFloat(*sine, "Flex", 0.1f);
    model->addController(sine);
    model->addController(make<SG::WaveController>());
    model->addController(make<SG::SinNormalController>());
    model->addController(make<SG::PerlinController>());
    model->addController(make<SG::MeltController>());
    model->addController(make<SG::VectorSlimeController>());
    model->addController(make<SG::LazyPointsController>());
    root->addChild(model);

    // From here on the controllers sit on nodes without the shared mesh, so they take no part in
    // the vertex checks below.
    auto camera = SceneTest::makeNode<SG::PerspectiveCamera>("camera");
    camera->addController(make<SG::FieldOfViewController>());
    root->addChild(camera);
    auto light = SceneTest::makeNode<SG::PointLight>("light");
    light->addController(make<SG::LightController>());
    light->addController(make<SG::PointLightController>());
    light->addController(make<SG::DrawableController>());
    root->addChild(light);
    auto spline = SceneTest::makeNode<SG::SplineMesh>("spline");
    spline->addController(make<SG::SplineMeshController>());
    root->addChild(spline);
    auto outline = SceneTest::makeNode<SG::SplineOutline>("outline");
    outline->addController(make<SG::SplineOutlineController>());
    root->addChild(outline);
    auto shaft = SceneTest::makeNode<SG::LightShaft>("shaft");
    shaft->addController(make<SG::LightShaftController>());
    root->addChild(shaft);

    // Only the copy that was read back is updated; the scene built above serves as the source of
    // the bytes. The assertion stops the test before a null scene is dereferenced.
    const auto reread = SceneTest::reloadScene(SceneTest::storeScene(root, "animated"));
    ASSERT_TRUE(reread);
    // The times only rise: a first update at zero, then two steps of 1.5.
    for (float t : {0.0f, 1.5f, 3.0f})
        reread->update(t);
    // All the deformers on the model work on these same vertices, so a NaN or an infinity from one
    // of them can show up here whichever produced it.
    for (const SG::Vertex& v : mesh->getVertices())
        EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
    // Vertex 1 of the fan starts at (2, 0, 0). Finding it there still would mean that the updates
    // did not reach this mesh.
    EXPECT_NE(mesh->getVertex(1).position, Math::Vector3(2, 0, 0)) << "the deformers moved the mesh";

    // Runs while the mesh is still in the library, so that scenes can find it when they are read
    // again.
    SceneTest::expectScenesRewriteUnchanged();
    MeshTest::clearMeshLibrary();
}

}
