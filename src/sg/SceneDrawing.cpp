/*
 * Draws meshes, models, the glow quad of a point light and stencil shadow volumes, and provides
 * the lighting scope and view axes that node drawing relies on. For a shadow, the first usable
 * light is brought into mesh space, the triangles are classified against it, and the silhouette
 * edges become side quads. Those sides are drawn twice with the same arrays and program: first to
 * count into the stencil buffer with colour off, then to darken the pixels whose count is not
 * zero. The passes depend on each other's GL state, so their order is fixed.
 */
#include "sg/SceneDrawing.h"

#include "sg/DrawingSupport.h"

#include "rend/GLSLProgram.h"
#include "sg/Node.h"
#include "sg/mesh/Mesh.h"
#include "sg/nodes/Light.h"
#include "sg/nodes/Model.h"

#include <GL/glew.h>

#include <cmath>

namespace SG {

namespace {

const char* const kPointProgram = "extrude_shadow_point_light.glsl";
const char* const kDirectionalProgram = "extrude_shadow_dir_light.glsl";

// The light of the volume in mesh space: a point (w 1) or a direction (w 0).
struct VolumeLight {
    // While this is false the other two fields carry no meaning.
    bool found = false;
    bool point = false;
    Math::Vector3 value;
};

// Takes the first slot holding a directional or point light; later slots are not looked at, so one
// light at most casts the shadow. An empty slot fails both casts and is passed over.
VolumeLight findVolumeLight(const Rend::Renderer& renderer)
{
    // Brings the light to the mesh, which is cheaper than moving every vertex: for a caster
    // shifted by 5 along x, a point light at x 8 becomes x 3.
    const Math::Matrix4 inverse = renderer.getModelMatrix().inverse();
    VolumeLight light;
    for (int slot = 0; slot < renderer.getLightSlotCount(); ++slot) {
        Rend::SceneLight* bound = renderer.getLight(slot);
        if (dynamic_cast<const DirectionalLight*>(bound)) {
            // A direction: the 3x3 part only, so a translated caster's shadow
            // still points the light's way.
            const Math::Vector3 d = bound->getDirection();
            light.value.set(inverse.get(0, 0) * d.x + inverse.get(0, 1) * d.y + inverse.get(0, 2) * d.z,
                            inverse.get(1, 0) * d.x + inverse.get(1, 1) * d.y + inverse.get(1, 2) * d.z,
                            inverse.get(2, 0) * d.x + inverse.get(2, 1) * d.y + inverse.get(2, 2) * d.z);
            light.found = true;
            return light;
        }
        if (dynamic_cast<const PointLight*>(bound)) {
            light.value = inverse.transformPoint(bound->getWorldPosition());
            light.point = true;
            light.found = true;
            return light;
        }
    }
    return light;
}

// The side quads of the silhouette edges, as 4-float vertices: w 1 on the
// mesh, w 0 to be extruded away from the light.
void buildShadowSides(Mesh& mesh, const VolumeLight& light)
{
    Core::ChargedArray<Triangle>& triangles = mesh.getTriangles();
    for (Triangle& t : triangles) {
        const Math::Vector3 n = t.plane.normal();
        // A point light uses the signed distance to the plane, a direction only the angle, since
        // it has no position. With normal (0, 1, 0) and d -2, a point light at height 5 gives 3
        // and flag 0, one at height 1 gives -1 and flag 1. Exactly 0 gives flag 0.
        const float side = light.point ? n.dot(light.value) + t.plane.d : n.dot(light.value);
        t.facesLight = side < 0.0f ? 1 : 0;
    }
    // Six vertices an edge at most: within the room the mesh reserved when
    // it was built, so a frame charges nothing.
    Core::ChargedArray<Math::Vector4>& sides = mesh.getShadowEdges();
    sides.clearKeepingRoom();
    const std::vector<Vertex>& vertices = mesh.getVertices();
    const auto inRange = [](std::int32_t i, std::size_t size) { return i >= 0 && std::size_t(i) < size; };
    for (const Edge& edge : mesh.getEdges()) {
        if (!inRange(edge.first, vertices.size()) || !inRange(edge.second, vertices.size()) ||
            !inRange(edge.firstTriangle, triangles.size()))
            continue;
        const bool firstAway = triangles[std::size_t(edge.firstTriangle)].facesLight != 0;
        // -1 marks an edge with a single triangle. Otherwise the edge counts only if its two
        // triangles have different flags; equal flags mean it is not on the silhouette.
        if (edge.secondTriangle == -1) {
            // An open edge bounds the volume of a point light only.
            if (!light.point)
                continue;
        } else if (!inRange(edge.secondTriangle, triangles.size()) ||
                   firstAway == (triangles[std::size_t(edge.secondTriangle)].facesLight != 0)) {
            continue;
        }
        const Math::Vector3& p = vertices[std::size_t(edge.first)].position;
        const Math::Vector3& q = vertices[std::size_t(edge.second)].position;
        // a and b are the edge itself, c and d the same two points with w 0, so each edge gives
        // the quad a b d c as two triangles.
        const Math::Vector4 a(p.x, p.y, p.z, 1), b(q.x, q.y, q.z, 1), c(p.x, p.y, p.z, 0), d(q.x, q.y, q.z, 0);
        // The two branches wind in opposite directions. The winding decides whether a side counts
        // up or down in the stencil pass, so it has to follow which triangle of the edge carries
        // the flag.
        if (firstAway)
            sides.insert(sides.end(), {a, b, d, a, d, c});
        else
            sides.insert(sides.end(), {b, a, c, b, c, d});
    }
}

void stencilPassState()
{
    // Positive units push the sides farther away, so together with GL_LESS they fail against a
    // surface at the same depth.
    glPolygonOffset(0.0f, 100.0f);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Sides must not hide one another, or some would go uncounted.
    glDepthMask(GL_FALSE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glEnable(GL_STENCIL_TEST_TWO_SIDE_EXT);
    // Front and back faces are both needed, and the two-sided stencil handles them in a single
    // draw.
    glDisable(GL_CULL_FACE);
    // Counting on depth pass; the front face is left active, so the single
    // sided state of the shading pass is the front one.
    glActiveStencilFaceEXT(GL_BACK);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glStencilMask(~0u);
    // Back faces subtract and front faces add. A pixel whose surface lies between a front and a
    // back side passes only the front one and ends at 1; with both in front of it the sum is 0.
    // Wrapping makes the order irrelevant: 0 - 1 + 1 is 0 again, where clamping would leave 1.
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    glActiveStencilFaceEXT(GL_FRONT);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glStencilMask(~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR_WRAP);
}

void shadingPassState()
{
    glDisable(GL_POLYGON_OFFSET_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The count already holds the depth result, so the sides now only have to cover the marked
    // pixels.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST_TWO_SIDE_EXT);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_NOTEQUAL, 0, ~0u);
    // The first fragment to pass resets the count, so overlapping sides darken a pixel just once,
    // and the covered pixels are back at 0 for the next volume.
    glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Black at alpha 0.75 keeps a quarter of what is there: 0.8 becomes 0.2.
    glColor4f(0.0f, 0.0f, 0.0f, 0.75f);
}

void endShadowState()
{
    // Sets fixed values and does not bring back earlier ones, so a caller that had culling off
    // finds it on afterwards.
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
}

}

// Decided once and stored, so the destructor undoes exactly what was done here. With no light in
// use, lighting is left alone at both ends.
UnlitScope::UnlitScope(const Rend::Renderer& renderer, const Rend::SceneTransform& node)
    : m_active(!node.isLit() && renderer.getUsedLightMask() != 0)
{
    if (m_active)
        glDisable(GL_LIGHTING);
}

UnlitScope::~UnlitScope()
{
    if (m_active)
        glEnable(GL_LIGHTING);
}

ViewAxes viewAxes()
{
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // OpenGL stores matrices by column, so elements 0, 4 and 8 form the first row: the eye's x
    // axis in local space. The rows are not normalized, so any scale in the modelview stays in
    // them. The node's transform must already be on the stack.
    return {Math::Vector3(m[0], m[4], m[8]), Math::Vector3(m[1], m[5], m[9]), Math::Vector3(m[2], m[6], m[10])};
}

// Callers bind the mesh arrays first, as drawMesh does; a group's count is divided as an integer,
// so 8 indices add 2.
void drawPrimitiveGroups(Rend::Renderer& renderer, const std::vector<Rend::PrimitiveGroup>& groups)
{
    for (const Rend::PrimitiveGroup& group : groups) {
        group.draw(renderer);
        renderer.addPrimitiveCount(group.getCount() / 3);
    }
}

void drawMesh(Rend::Renderer& renderer, Mesh& mesh)
{
    renderer.addMeshCount(1);
    mesh.bindArrays();
    drawPrimitiveGroups(renderer, mesh.getGroups());
    mesh.unbindArrays();
}

std::size_t meshDrawWork(const Mesh& mesh)
{
    // A static mesh draws from its buffer objects: the GL front end sees
    // each call, not its triangles. Client arrays are copied on every draw.
    const std::size_t calls = 1 + mesh.getGroups().size();
    return mesh.hasFlags(MESH_STATIC) ? calls : calls + mesh.getTriangleCount() / 16;
}

void drawModel(Rend::Renderer& renderer, const Model& model)
{
    // Counted before the mesh is looked up, so a model without one still counts as a node.
    renderer.addNodeCount(1);
    const Core::Ref<Mesh>& mesh = model.getMesh();
    if (!mesh)
        return;
    const UnlitScope unlit(renderer, model);
    drawMesh(renderer, *mesh);
}

void drawPointLight(Rend::Renderer& renderer, const PointLight& light)
{
    const Core::Ref<Rend::Shader> material = light.getMaterial();
    if (!material)
        return;
    float constant = 0.0f, linear = 0.0f, quadratic = 0.0f;
    light.getAttenuation(constant, linear, quadratic);
    // Without a positive linear term the glow has no size; the light still lights.
    const float size = linear > 0.0f ? 1.0f / linear : 0.0f;
    // Also stops a linear term so small that its reciprocal overflows to infinity. A term of 0.25
    // gives size 4, a quad 8 wide.
    if (!(size > 0.0f) || !std::isfinite(size))
        return;
    renderer.addPrimitiveCount(2);
    renderer.addGlowCount(1);
    const UnlitScope unlit(renderer, light);
    material->apply(renderer);
    ViewAxes axes = viewAxes();
    axes.normal.normalize();
    const Math::Vector3 r = axes.right * size;
    const Math::Vector3 u = axes.up * size;
    const Math::Vector3 corners[4] = {r + u, u - r, -r - u, r - u};
    const float texCoords[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    const Math::Vector4& colour = light.getDiffuse();
    glBegin(GL_QUADS);
    glNormal3f(axes.normal.x, axes.normal.y, axes.normal.z);
    // Set after the material is applied, so the light's diffuse colour is the one used.
    glColor4f(colour.x, colour.y, colour.z, colour.w);
    for (int i = 0; i < 4; ++i) {
        glTexCoord2f(texCoords[i][0], texCoords[i][1]);
        glVertex3f(corners[i].x, corners[i].y, corners[i].z);
    }
    glEnd();
    material->restore(renderer);
}

void drawShadowVolumes(Rend::Renderer& renderer, const Node& caster, Mesh& mesh)
{
    if (!caster.castsShadows() || !caster.isLit() || !mesh.hasFlags(MESH_SHADOW_VOLUME))
        return;
    const VolumeLight light = findVolumeLight(renderer);
    if (!light.found || !mesh.hasFlags(MESH_ADJACENCY | MESH_SHADOW_VOLUME) || !GLEW_EXT_stencil_two_side)
        return;
    const Core::Ref<Rend::Program> program = renderer.findProgram(light.point ? kPointProgram : kDirectionalProgram);
    // A program that was not found, or is of another kind, ends up null here. Every early return
    // comes before stencilPassState, so none leaves GL state half changed.
    auto* glsl = dynamic_cast<Rend::GLSLProgram*>(program.get());
    if (!glsl)
        return;

    // Rewrites the mesh's own edge array for this caster and light, so the sides must be drawn
    // before the mesh is used for another.
    buildShadowSides(mesh, light);
    const std::vector<Math::Vector4>& sides = mesh.getShadowEdges();
    const auto count = static_cast<GLsizei>(sides.size());

    stencilPassState();
    renderer.useProgram(program);
    glsl->setUniform3f(light.point ? "light_position" : "light_direction", light.value.x, light.value.y,
                       light.value.z);
    // With a buffer still bound, the pointer below would be taken as an offset into it.
    if (GLEW_ARB_vertex_buffer_object)
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    // Four components, so that the vertex program receives the w that tells fixed points from
    // extruded ones.
    glVertexPointer(4, GL_FLOAT, sizeof(Math::Vector4), sides.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glDrawArrays(GL_TRIANGLES, 0, count);
    renderer.addPrimitiveCount(static_cast<std::uint32_t>(count / 3));

    shadingPassState();
    glDrawArrays(GL_TRIANGLES, 0, count);
    endShadowState();
    glDisableClientState(GL_VERTEX_ARRAY);
    renderer.unuseProgram(program);
}

// Accepts a null model or one without a mesh and then does nothing.
void drawShadowVolumes(Rend::Renderer& renderer, const Model* model)
{
    if (model && model->getMesh())
        drawShadowVolumes(renderer, *model, *model->getMesh());
}

}
