#include "sg/NodeDrawing.h"

#include "sg/nodes/Billboard.h"
#include "sg/nodes/Ribbon.h"
#include "sg/nodes/SplineOutline.h"

#include <GL/glew.h>

#include <algorithm>

namespace SG {

namespace {

// Lighting off around the draw of an unlit node while a light is bound.
class UnlitScope {
public:
    UnlitScope(const Rend::Renderer& renderer, const Node& node)
        : m_active(!node.isLit() && renderer.getUsedLightMask() != 0)
    {
        if (m_active)
            glDisable(GL_LIGHTING);
    }
    ~UnlitScope()
    {
        if (m_active)
            glEnable(GL_LIGHTING);
    }
    UnlitScope(const UnlitScope&) = delete;
    UnlitScope& operator=(const UnlitScope&) = delete;

private:
    bool m_active;
};

// Right, up and view axes of the modelview in the node's space.
struct ViewAxes {
    Math::Vector3 right;
    Math::Vector3 up;
    Math::Vector3 normal;
};

ViewAxes viewAxes()
{
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    return {Math::Vector3(m[0], m[4], m[8]), Math::Vector3(m[1], m[5], m[9]), Math::Vector3(m[2], m[6], m[10])};
}

// Texture coordinates of the corners +right+up, -right+up, -right-up, +right-up.
constexpr float kQuadTexCoords[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};

// Client arrays read from memory only while no buffer object is bound.
void unbindBuffers()
{
    if (GLEW_ARB_vertex_buffer_object) {
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
}

void vertex(const Math::Vector3& p)
{
    glVertex3f(p.x, p.y, p.z);
}

}

void drawBillboard(Rend::Renderer& renderer, const Billboard& billboard)
{
    renderer.addBillboardCount(1);
    renderer.addPrimitiveCount(2);
    const UnlitScope unlit(renderer, billboard);
    const Core::Ref<Rend::Shader>& material = billboard.getMaterial();
    if (material)
        material->apply(renderer);
    const ViewAxes axes = viewAxes();
    const std::int32_t mode = billboard.getMode();
    Math::Vector3 right = axes.right * billboard.getSize().x;
    Math::Vector3 up = (mode >= 3 && mode <= 5 ? Math::Vector3(0, 1, 0) : axes.up) * billboard.getSize().y;
    if (mode < 0 || mode > 5)
        right = up = Math::Vector3(0, 0, 0);
    const Math::Vector3 corners[4] = {right + up, up - right, -right - up, right - up};
    glBegin(GL_QUADS);
    glNormal3f(axes.normal.x, axes.normal.y, axes.normal.z);
    for (int i = 0; i < 4; ++i) {
        glTexCoord2f(kQuadTexCoords[i][0], kQuadTexCoords[i][1]);
        vertex(corners[i]);
    }
    glEnd();
    if (material)
        material->restore(renderer);
}

void drawRibbon(Rend::Renderer& renderer, const Ribbon& ribbon)
{
    const Core::Ref<Rend::Shader> material = ribbon.getShader();
    const auto& positions = ribbon.getPositions();
    const auto& indices = ribbon.getIndices();
    if (!material || positions.empty() || ribbon.getNormals().empty() || indices.empty())
        return;
    renderer.addNodeCount(1);
    renderer.addPrimitiveCount(static_cast<std::uint32_t>(indices.size() / 3));
    const UnlitScope unlit(renderer, ribbon);
    material->apply(renderer);
    unbindBuffers();
    glVertexPointer(3, GL_FLOAT, sizeof(Math::Vector3), positions.data());
    glNormalPointer(GL_FLOAT, sizeof(Math::Vector3), ribbon.getNormals().data());
    glTexCoordPointer(2, GL_FLOAT, sizeof(Math::Vector2), ribbon.getTexCoords().data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, indices.data());
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    material->restore(renderer);
}

void drawSplineOutline(Rend::Renderer& renderer, const SplineOutline& outline)
{
    const Core::Ref<Rend::Shader>& material = outline.getMaterial();
    const auto& vertices = outline.getLineVertices();
    if (!material || vertices.empty())
        return;
    const UnlitScope unlit(renderer, outline);
    renderer.addNodeCount(1);
    const auto count = std::min<std::size_t>(outline.getLineVertexCount(), vertices.size());
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(2.5f);
    material->apply(renderer);
    unbindBuffers();
    glVertexPointer(3, GL_FLOAT, sizeof(Math::Vector3), vertices.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(count));
    renderer.addPrimitiveCount(static_cast<std::uint32_t>(count));
    glDisableClientState(GL_VERTEX_ARRAY);
    material->restore(renderer);
    glLineWidth(1.0f);
    glDisable(GL_LINE_SMOOTH);
}

void drawLightShaft(Rend::Renderer& renderer, const LightShaft& shaft)
{
    const Core::Ref<Rend::Shader> material = shaft.getShader();
    const auto& vertices = shaft.getQuadVertices();
    if (!material || vertices.empty())
        return;
    const UnlitScope unlit(renderer, shaft);
    renderer.addNodeCount(1);
    material->apply(renderer);
    unbindBuffers();
    glVertexPointer(3, GL_FLOAT, sizeof(Math::Vector3), vertices.data());
    glTexCoordPointer(2, GL_FLOAT, sizeof(Math::Vector2), shaft.getTexCoords().data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices.size()));
    renderer.addPrimitiveCount(static_cast<std::uint32_t>(vertices.size() / 2));
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    material->restore(renderer);
    glLineWidth(1.0f);
    glDisable(GL_LINE_SMOOTH);
}

}
