#include "rend/Renderer.h"

#include "math/Plane.h"
#include "rend/BufferObject.h"
#include "rend/Framebuffer.h"
#include "rend/GLSLProgram.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace Rend {

Renderer* Renderer::instance = nullptr;

namespace {

constexpr int kMaxTextureUnits = Renderer::kTextureUnits;
constexpr int kMaxLightSlots = 32;
constexpr std::size_t kInitialLightSlots = 8;

constexpr GLenum kMatrixModes[] = {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE};

// The premultiplying stage's environment, and the value GL starts each
// with, which the stage puts back. The second source's colour follows what
// unit 0 holds (setPremultiplyingAlpha).
struct StageSetting {
    GLenum name;
    GLint stage;
    GLint initial;
};

constexpr StageSetting kStageSettings[] = {
    {GL_TEXTURE_ENV_MODE, GL_COMBINE, GL_MODULATE},
    {GL_COMBINE_RGB, GL_MODULATE, GL_MODULATE},
    {GL_SOURCE0_RGB, GL_PREVIOUS, GL_TEXTURE},
    {GL_OPERAND0_RGB, GL_SRC_COLOR, GL_SRC_COLOR},
    {GL_SOURCE1_RGB, GL_PREVIOUS, GL_PREVIOUS},
    {GL_OPERAND1_RGB, GL_SRC_ALPHA, GL_SRC_COLOR},
    {GL_COMBINE_ALPHA, GL_REPLACE, GL_MODULATE},
    {GL_SOURCE0_ALPHA, GL_PREVIOUS, GL_TEXTURE},
    {GL_OPERAND0_ALPHA, GL_SRC_ALPHA, GL_SRC_ALPHA},
    {GL_RGB_SCALE, 1, 1},
    {GL_ALPHA_SCALE, 1, 1},
};

bool isUnit(int unit)
{
    return unit >= 0 && unit < Renderer::kTextureUnits;
}

void loadTransposed(const Math::Matrix4& matrix)
{
    glLoadMatrixf(matrix.transposed().data());
}

// Width over height, 1 while either side is below 1 (before the first
// viewport both are 0).
float aspectOf(int width, int height)
{
    if (width < 1 || height < 1)
        return 1.0f;
    return static_cast<float>(static_cast<double>(width) / static_cast<double>(height));
}

// The view of a camera node: R from the negated world angles, T the
// negated world position.
void viewParts(const SceneTransform& node, Math::Matrix4& rotation, Math::Matrix4& translation)
{
    const Math::Vector3& angles = node.getWorldRotation();
    rotation.setRotationHPB(-angles.x, -angles.y, -angles.z);
    translation.setTranslation(node.getWorldPosition().negated());
}

void lightVector(GLenum light, GLenum parameter, const Math::Vector3& v, float w)
{
    const float values[4] = {v.x, v.y, v.z, w};
    glLightfv(light, parameter, values);
}

void lightColor(GLenum light, GLenum parameter, const Math::Vector4& c)
{
    const float values[4] = {c.x, c.y, c.z, c.w};
    glLightfv(light, parameter, values);
}

void lightAttenuation(GLenum light, float constant, float linear, float quadratic)
{
    glLightf(light, GL_CONSTANT_ATTENUATION, constant);
    glLightf(light, GL_LINEAR_ATTENUATION, linear);
    glLightf(light, GL_QUADRATIC_ATTENUATION, quadratic);
}

std::uint32_t lightBit(int slot)
{
    return std::uint32_t(1) << static_cast<std::uint32_t>(slot);
}

std::uint32_t primitivesOf(GLenum type, std::size_t count)
{
    const auto n = static_cast<std::uint32_t>(count);
    switch (type) {
    case GL_POINTS:
    case GL_LINES:
    case GL_LINE_LOOP:
    case GL_LINE_STRIP:
        return n;
    case GL_TRIANGLES:
        return n / 3;
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        return n >= 2 ? n - 2 : 0;
    case GL_QUADS:
        return n / 2;
    case GL_QUAD_STRIP:
        return n / 4;
    default:
        return 0;
    }
}

}

Renderer::Renderer()
{
    defaultStates = {};
    defaultStates[static_cast<std::size_t>(StateKind::Alpha)] = new AlphaState;
    defaultStates[static_cast<std::size_t>(StateKind::Blend)] = new BlendState;
    defaultStates[static_cast<std::size_t>(StateKind::Cull)] = new CullState;
    defaultStates[static_cast<std::size_t>(StateKind::Dither)] = new DitherState;
    defaultStates[static_cast<std::size_t>(StateKind::Fog)] = new FogState;
    defaultStates[static_cast<std::size_t>(StateKind::LogicOp)] = new LogicOpState;
    defaultStates[static_cast<std::size_t>(StateKind::Material)] = new MaterialState;
    defaultStates[static_cast<std::size_t>(StateKind::Polygon)] = new PolygonState;
    defaultStates[static_cast<std::size_t>(StateKind::Stencil)] = new StencilState;
    defaultStates[static_cast<std::size_t>(StateKind::Texture)] = new TextureState;
    defaultStates[static_cast<std::size_t>(StateKind::ZBuffer)] = new ZBufferState;
    m_vertexBuffer = std::make_unique<BufferObject>();
    m_lightSlots.assign(kInitialLightSlots, nullptr);
    m_stateMask = kAllStates;
    instance = this;
}

Renderer::~Renderer()
{
    // A pointer to a destroyed renderer would be worse than none.
    if (instance == this)
        instance = nullptr;
}

void Renderer::setTitle(const std::string&)
{
}

void Renderer::run()
{
    init();
    // A callback inside init may already have closed the window.
    if (m_windowOpen)
        readTextureUnitCount();
    resetTimer();
    while (processMessages()) {
        // Once the window is gone no callback, GL call or swap may run in
        // this pass; the next poll ends the loop.
        if (!m_windowOpen)
            continue;
        if (!m_windowSettings.eventDriven) {
            tickTimer();
            onUpdate(static_cast<float>(getTime()));
            if (!m_windowOpen)
                continue;
        }
        onRender();
        if (!m_windowOpen)
            continue;
        present();
    }
}

void Renderer::readTextureUnitCount()
{
    m_textureUnitCount = 1;
    if (GLEW_ARB_multitexture) {
        GLint units = 0;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        m_textureUnitCount = std::clamp(units, 1, kMaxTextureUnits);
    }
    const bool combiners = GLEW_VERSION_1_3 || GLEW_ARB_texture_env_combine;
    m_premultiplyingUnit = m_textureUnitCount >= 2 && combiners ? m_textureUnitCount - 1 : -1;
    readSelectableUnits();
    // Asked once here; from now on every selection goes through selectTextureUnit.
    m_activeUnit = 0;
    if (GLEW_ARB_multitexture) {
        GLint active = GL_TEXTURE0_ARB;
        glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
        m_activeUnit = active - static_cast<GLint>(GL_TEXTURE0_ARB);
    }
}

void Renderer::readSelectableUnits()
{
    // glActiveTexture takes a unit below the largest of the fixed-function
    // units, the shaders' image units and the coordinate sets.
    GLint units = 1;
    if (GLEW_ARB_multitexture)
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    if (GLEW_VERSION_2_0 || GLEW_ARB_vertex_shader) {
        GLint images = 0, coordinates = 0;
        glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS_ARB, &images);
        glGetIntegerv(GL_MAX_TEXTURE_COORDS_ARB, &coordinates);
        units = std::max({units, images, coordinates});
    }
    m_selectableUnits = std::max(units, 1);
}

void Renderer::pushTransform(const Math::Matrix4& matrix)
{
    selectTextureUnit(0);
    const Math::Matrix4 transposed = matrix.transposed();
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glMultMatrixf(transposed.data());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixf(transposed.data());
    m_modelMatrix = matrix;
    ++m_pushedTransforms;
}

void Renderer::popTransform()
{
    selectTextureUnit(0);
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    if (m_pushedTransforms > 0)
        --m_pushedTransforms;
}

void Renderer::setCamera(SceneCamera* camera)
{
    m_camera = camera;
    applyCamera();
}

void Renderer::applyCamera()
{
    if (!m_camera) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        extractFrustum(m_frustum);
    } else if (const auto* ortho = dynamic_cast<const SceneOrthographicCamera*>(m_camera)) {
        const double halfWidth = static_cast<double>(ortho->getWidth()) / 2.0;
        const double halfHeight = static_cast<double>(ortho->getHeight()) / 2.0;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-halfWidth, halfWidth, -halfHeight, halfHeight, 0.0, static_cast<double>(ortho->getFar()));
        Math::Matrix4 rotation, translation;
        viewParts(*ortho, rotation, translation);
        glMatrixMode(GL_MODELVIEW);
        loadTransposed(translation * rotation);
        extractFrustum(m_frustum);
    } else if (const auto* perspective = dynamic_cast<const ScenePerspectiveCamera*>(m_camera)) {
        const float aspect = aspectOf(m_viewportWidth, m_viewportHeight);
        const float fov = perspective->getFieldOfView();
        Math::Matrix4 projection;
        projection.setPerspective(fov, aspect, perspective->getNear(), perspective->getFar());
        m_projection = projection.transposed();
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(m_projection.data());
        Math::Matrix4 infinite;
        infinite.setInfinitePerspective(aspect, fov, perspective->getNear());
        m_infiniteProjection = infinite.transposed();
        Math::Matrix4 rotation, translation;
        viewParts(*perspective, rotation, translation);
        glMatrixMode(GL_MODELVIEW);
        loadTransposed(rotation * translation);
        extractFrustum(m_frustum);
    }
    glMatrixMode(GL_MODELVIEW);
    readCameraAxes();
}

void Renderer::readCameraAxes()
{
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    m_cameraAxes[0] = Math::Vector3(m[0], m[4], m[8]);
    m_cameraAxes[1] = Math::Vector3(m[1], m[5], m[9]);
    m_cameraAxes[2] = Math::Vector3(m[2], m[6], m[10]);
}

void Renderer::extractFrustum(Vis::Frustum& frustum) const
{
    float p[16];
    float m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    float c[16];
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            c[4 * k + j] = m[4 * k] * p[j] + m[4 * k + 1] * p[4 + j] + m[4 * k + 2] * p[8 + j]
                + m[4 * k + 3] * p[12 + j];
    // Each plane is column 3 plus or minus column i of the combined matrix.
    const auto plane = [&c](int column, float sign) {
        return Math::Plane(c[3] + sign * c[column], c[7] + sign * c[4 + column], c[11] + sign * c[8 + column],
                           c[15] + sign * c[12 + column]);
    };
    frustum.setPlane(Vis::Frustum::kRight, plane(0, -1.0f));
    frustum.setPlane(Vis::Frustum::kLeft, plane(0, 1.0f));
    frustum.setPlane(Vis::Frustum::kBottom, plane(1, 1.0f));
    frustum.setPlane(Vis::Frustum::kTop, plane(1, -1.0f));
    frustum.setPlane(Vis::Frustum::kFar, plane(2, -1.0f));
    frustum.setPlane(Vis::Frustum::kNear, plane(2, 1.0f));
    frustum.normalize();
}

void Renderer::computeFrustum(Vis::Frustum& frustum) const
{
    const auto* camera = dynamic_cast<const ScenePerspectiveCamera*>(m_camera);
    if (!camera) {
        extractFrustum(frustum);
        return;
    }
    // The axes read back from the loaded view, not the node's world rows:
    // those mirror the view for any turned camera.
    const float aspect = aspectOf(m_viewportWidth, m_viewportHeight);
    const float t = std::tan(camera->getFieldOfView() * 3.14159265f / 180.0f * 0.5f);
    const float n = camera->getNear();
    const float f = camera->getFar();
    const float hn = n * t, hf = f * t;
    const float wn = hn * aspect, wf = hf * aspect;
    const Math::Vector3 s = m_cameraAxes[0].normalized();
    const Math::Vector3 u = m_cameraAxes[1].normalized();
    const Math::Vector3 d = m_cameraAxes[2].normalized();
    const Math::Vector3& eye = camera->getWorldPosition();
    const Math::Vector3 cn = eye - d * n;
    const Math::Vector3 cf = eye - d * f;
    const Math::Vector3 ntl = cn + u * hn - s * wn, ntr = cn + u * hn + s * wn;
    const Math::Vector3 nbl = cn - u * hn - s * wn, nbr = cn - u * hn + s * wn;
    const Math::Vector3 ftl = cf + u * hf - s * wf, ftr = cf + u * hf + s * wf;
    const Math::Vector3 fbl = cf - u * hf - s * wf, fbr = cf - u * hf + s * wf;
    // Corner orders that turn every normal inward.
    frustum.setPlane(Vis::Frustum::kLeft, Math::Plane(ntl, nbl, fbl));
    frustum.setPlane(Vis::Frustum::kRight, Math::Plane(nbr, ntr, ftr));
    frustum.setPlane(Vis::Frustum::kTop, Math::Plane(ntr, ntl, ftl));
    frustum.setPlane(Vis::Frustum::kBottom, Math::Plane(nbl, nbr, fbr));
    frustum.setPlane(Vis::Frustum::kNear, Math::Plane(ntl, ntr, nbr));
    frustum.setPlane(Vis::Frustum::kFar, Math::Plane(ftr, ftl, fbl));
    frustum.normalize();
}

void Renderer::addLight(SceneLight* light)
{
    if (m_lightSlotCount == 0 || m_lightSlots.empty()) {
        GLint maxLights = 0;
        glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
        m_lightSlotCount = std::clamp(maxLights, 0, kMaxLightSlots);
        m_lightSlots.assign(static_cast<std::size_t>(m_lightSlotCount), nullptr);
        m_usedLights = 0;
    }
    if (light) {
        for (int i = 0; i < m_lightSlotCount; ++i) {
            if ((m_usedLights & lightBit(i)) != 0)
                continue;
            m_usedLights |= lightBit(i);
            m_lightSlots[static_cast<std::size_t>(i)] = light;
            enableLight(i, light);
            break;
        }
    }
    if (m_usedLights == 1)
        glEnable(GL_LIGHTING);
}

void Renderer::removeLight(SceneLight* light)
{
    if (!light)
        return;
    for (int i = 0; i < m_lightSlotCount && static_cast<std::size_t>(i) < m_lightSlots.size(); ++i) {
        if (m_lightSlots[static_cast<std::size_t>(i)] != light)
            continue;
        m_lightSlots[static_cast<std::size_t>(i)] = nullptr;
        m_usedLights &= ~lightBit(i);
        disableLight(i);
        break;
    }
    if (m_usedLights == 0)
        glDisable(GL_LIGHTING);
}

void Renderer::removeAllLights()
{
    if (m_lightSlots.empty())
        return;
    for (int i = 0; i < m_lightSlotCount && static_cast<std::size_t>(i) < m_lightSlots.size(); ++i)
        if (SceneLight* light = m_lightSlots[static_cast<std::size_t>(i)])
            removeLight(light);
    m_usedLights = 0;
}

SceneLight* Renderer::getLight(int slot) const
{
    if (slot < 0 || slot >= m_lightSlotCount || static_cast<std::size_t>(slot) >= m_lightSlots.size())
        return nullptr;
    return m_lightSlots[static_cast<std::size_t>(slot)];
}

void Renderer::enableLight(int slot, SceneLight* light)
{
    if (!light || slot < 0 || slot >= m_lightSlotCount)
        return;
    const GLenum l = GL_LIGHT0 + static_cast<GLenum>(slot);
    float constant = 1.0f, linear = 0.0f, quadratic = 0.0f;
    if (dynamic_cast<const SceneDirectionalLight*>(light)) {
        lightVector(l, GL_POSITION, light->getDirection(), 0.0f);
    } else if (const auto* spot = dynamic_cast<const SceneSpotLight*>(light)) {
        lightVector(l, GL_POSITION, spot->getWorldPosition(), 1.0f);
        const Math::Vector3 direction = spot->getDirection();
        const float values[3] = {direction.x, direction.y, direction.z};
        glLightfv(l, GL_SPOT_DIRECTION, values);
        glLightf(l, GL_SPOT_CUTOFF, spot->getCutoff());
        glLightf(l, GL_SPOT_EXPONENT, spot->getExponent());
        spot->getAttenuation(constant, linear, quadratic);
        lightAttenuation(l, constant, linear, quadratic);
    } else if (const auto* point = dynamic_cast<const ScenePointLight*>(light)) {
        lightVector(l, GL_POSITION, point->getWorldPosition(), 1.0f);
        point->getAttenuation(constant, linear, quadratic);
        lightAttenuation(l, constant, linear, quadratic);
    } else {
        return;
    }
    lightColor(l, GL_AMBIENT, light->getAmbient());
    lightColor(l, GL_DIFFUSE, light->getDiffuse());
    lightColor(l, GL_SPECULAR, light->getSpecular());
    glEnable(l);
}

void Renderer::disableLight(int slot)
{
    if (slot < 0 || slot >= m_lightSlotCount)
        return;
    glDisable(GL_LIGHT0 + static_cast<GLenum>(slot));
}

void Renderer::setSize(int width, int height)
{
    m_windowWidth = width;
    m_windowHeight = height;
    glViewport(0, 0, width, height);
    if (m_camera)
        applyCamera();
}

void Renderer::setViewport(int x, int y, int width, int height)
{
    m_viewportX = x;
    m_viewportY = y;
    m_viewportWidth = width;
    m_viewportHeight = height;
    glViewport(x, y, width, height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
    if (m_camera)
        applyCamera();
}

void Renderer::resetViewport()
{
    m_viewportX = 0;
    m_viewportY = 0;
    m_viewportWidth = m_windowWidth;
    m_viewportHeight = m_windowHeight;
    glViewport(0, 0, m_windowWidth, m_windowHeight);
    glDisable(GL_SCISSOR_TEST);
    if (m_camera)
        applyCamera();
}

void Renderer::getViewport(int& x, int& y, int& width, int& height) const
{
    x = m_viewportX;
    y = m_viewportY;
    width = m_viewportWidth;
    height = m_viewportHeight;
}

void Renderer::setMatrixMode(int index)
{
    if (index >= 0 && static_cast<std::size_t>(index) < std::size(kMatrixModes))
        glMatrixMode(kMatrixModes[static_cast<std::size_t>(index)]);
}

void Renderer::setClearColor(float r, float g, float b, float a)
{
    m_clearColor.set(r, g, b, a);
    glClearColor(r, g, b, a);
}

void Renderer::setClearDepth(float depth)
{
    m_clearDepth = depth;
    glClearDepth(static_cast<double>(depth));
}

void Renderer::setClearStencil(int value)
{
    m_clearStencil = value;
    glClearStencil(value);
}

void Renderer::setClearAccum(float r, float g, float b, float a)
{
    m_clearAccum.set(r, g, b, a);
}

void Renderer::clear(unsigned mask)
{
    GLbitfield bits = 0;
    if (mask & 1u)
        bits |= GL_COLOR_BUFFER_BIT;
    if (mask & 2u)
        bits |= GL_DEPTH_BUFFER_BIT;
    if (mask & 4u)
        bits |= GL_STENCIL_BUFFER_BIT;
    if (mask & 8u)
        bits |= GL_ACCUM_BUFFER_BIT;
    glClear(bits);
}

void Renderer::clearColorBuffer()
{
    glClear(GL_COLOR_BUFFER_BIT);
}

void Renderer::clearDepthBuffer()
{
    glClear(GL_DEPTH_BUFFER_BIT);
}

void Renderer::clearStencilBuffer()
{
    glClear(GL_STENCIL_BUFFER_BIT);
}

void Renderer::clearAccumBuffer()
{
    glClear(GL_ACCUM_BUFFER_BIT);
}

void Renderer::resetCounters()
{
    m_triangleCount = 0;
    m_particleCount = 0;
    m_meshCount = 0;
    m_nodeCount = 0;
    m_billboardCount = 0;
    m_glowCount = 0;
}

void Renderer::addProgram(const Core::Ref<Program>& program)
{
    m_programs.push_back(program);
}

void Renderer::removeProgram(const Core::Ref<Program>& program)
{
    const auto it = std::find(m_programs.begin(), m_programs.end(), program);
    if (it != m_programs.end())
        m_programs.erase(it);
}

Core::Ref<Program> Renderer::findProgram(const std::string& name) const
{
    if (name.empty())
        return {};
    for (const Core::Ref<Program>& program : m_programs)
        if (program && program->getName() == name)
            return program;
    return {};
}

void Renderer::useProgram(const Core::Ref<Program>& program)
{
    if (!program)
        return;
    if (m_currentProgram)
        m_currentProgram->unbind();
    m_currentProgram = program;
    program->bind();
    if (auto* glsl = dynamic_cast<GLSLProgram*>(program.get()))
        glsl->setUniform1f("time", static_cast<float>(getTime()));
    m_programInUse = true;
}

void Renderer::unuseProgram(const Core::Ref<Program>& program)
{
    if (!program)
        return;
    // The caller's handle may be the current one: keep the program alive
    // for its unbind.
    const Core::Ref<Program> held = program;
    m_currentProgram.reset();
    held->unbind();
    m_programInUse = false;
}

Core::Ref<PBuffer> Renderer::createRenderTarget(const std::string& name, int width, int height, bool mipmaps)
{
    const Core::Ref<PBuffer> target(GLEW_EXT_framebuffer_object ? new Framebuffer : new PBuffer);
    target->setName(name);
    target->create(width, height, mipmaps);
    m_renderTargets.push_back(target);
    return target;
}

Core::Ref<PBuffer> Renderer::findRenderTarget(const std::string& name) const
{
    if (name.empty())
        return {};
    for (const Core::Ref<PBuffer>& target : m_renderTargets)
        if (target->getName() == name)
            return target;
    return {};
}

void Renderer::removeRenderTarget(const Core::Ref<PBuffer>& target)
{
    if (!target)
        return;
    if (m_renderTarget == target)
        setRenderTarget("screen");
    target->destroy();
    m_renderTargets.erase(std::remove(m_renderTargets.begin(), m_renderTargets.end(), target), m_renderTargets.end());
}

void Renderer::setRenderTarget(const std::string& name)
{
    if (m_renderTarget) {
        // Dropped first: an end that throws leaves no half-switched target.
        const Core::Ref<PBuffer> old = std::move(m_renderTarget);
        old->end();
    }
    if (name == "screen")
        return;
    m_renderTarget = findRenderTarget(name);
    if (m_renderTarget)
        m_renderTarget->begin();
}

std::string Renderer::getRenderTargetName() const
{
    return m_renderTarget ? m_renderTarget->getName() : std::string();
}

void Renderer::beginFrame()
{
    if (m_renderTarget) {
        setViewport(0, 0, m_renderTarget->getWidth(), m_renderTarget->getHeight());
        m_renderTarget->begin();
    } else {
        setViewport(0, 0, m_windowWidth, m_windowHeight);
    }
    enableAllStates();
    resetStates();
}

void Renderer::endFrame()
{
    if (m_renderTarget) {
        m_renderTarget->end();
        resetViewport();
    } else {
        present();
    }
}

bool Renderer::reserveVertexBuffer(std::size_t count)
{
    m_vertexCount = 0;
    if (m_vertexCapacity >= count)
        return true;
    if (count > kMaxVertices || !m_vertexBuffer || !GLEW_ARB_vertex_buffer_object)
        return false;
    // The new storage goes into a buffer of its own, so a refusal keeps the old one.
    auto buffer = std::make_unique<BufferObject>();
    if (!buffer->create(0) || !buffer->bind())
        return false;
    const std::size_t bytes = count * kVertexSize;
    buffer->setData(bytes, nullptr, 6);
    GLint size = 0;
    glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_SIZE_ARB, &size);
    buffer->unbind();
    if (size < 0 || static_cast<std::size_t>(size) != bytes)
        return false;
    m_vertexBuffer = std::move(buffer);
    m_vertexCapacity = count;
    return true;
}

void Renderer::drawVertexBuffer(unsigned primitiveType)
{
    const std::size_t count = std::min(m_vertexCount, m_vertexCapacity);
    if (m_vertexCapacity == 0 || !m_vertexBuffer || !m_vertexBuffer->bind())
        return;
    const auto offset = [](std::size_t bytes) { return reinterpret_cast<const void*>(bytes); };
    const auto stride = static_cast<GLsizei>(kVertexSize);
    glVertexPointer(3, GL_FLOAT, stride, offset(0));
    glNormalPointer(GL_FLOAT, stride, offset(12));
    glTexCoordPointer(2, GL_FLOAT, stride, offset(24));
    glColorPointer(4, GL_FLOAT, stride, offset(32));
    const GLenum arrays[] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY};
    for (GLenum array : arrays)
        glEnableClientState(array);
    const auto type = static_cast<GLenum>(primitiveType);
    glDrawArrays(type, 0, static_cast<GLsizei>(count));
    for (GLenum array : arrays)
        glDisableClientState(array);
    m_vertexBuffer->unbind();
    m_triangleCount += primitivesOf(type, count);
}

void Renderer::selectTextureUnit(int unit)
{
    if (unit < 0 || !GLEW_ARB_multitexture)
        return;
    // A selection before run reads the count (in the application's init)
    // asks GL for the limit then, once.
    if (m_selectableUnits == 0)
        readSelectableUnits();
    // GL would refuse it and keep its active unit: so does the record.
    if (unit >= m_selectableUnits)
        return;
    glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
    m_activeUnit = unit;
}

void Renderer::bindTexture(int unit, const Core::Ref<Texture>& texture)
{
    if (!isUnit(unit))
        return;
    if (unit == m_premultiplyingUnit)
        endPremultiplying();
    const std::size_t slot = static_cast<std::size_t>(unit);
    if (m_boundTextures[slot])
        releaseUnit(unit);
    selectTextureUnit(unit);
    if (texture)
        texture->bind();
    m_boundTextures[slot] = texture;
    if (unit == 0 && m_premultiplying) {
        setPremultiplyingAlpha();
        selectTextureUnit(0);
    }
}

void Renderer::unbindTexture(int unit, const Core::Ref<Texture>&)
{
    if (!isUnit(unit))
        return;
    releaseUnit(unit);
    if (unit == 0 && m_premultiplying) {
        setPremultiplyingAlpha();
        selectTextureUnit(0);
    }
}

void Renderer::releaseUnit(int unit)
{
    selectTextureUnit(unit);
    // Dropped before the call: an unbind that reaches back here finds the unit empty.
    const Core::Ref<Texture> held = std::move(m_boundTextures[static_cast<std::size_t>(unit)]);
    if (held)
        held->unbind();
}

void Renderer::beginPremultiplying()
{
    // A texture bound on the unit keeps it.
    if (m_premultiplying || m_premultiplyingUnit < 0
        || m_boundTextures[static_cast<std::size_t>(m_premultiplyingUnit)])
        return;
    const int caller = m_activeUnit;
    selectTextureUnit(m_premultiplyingUnit);
    if (m_premultiplyingTexture == 0) {
        GLuint name = 0;
        glGenTextures(1, &name);
        m_premultiplyingTexture = name;
        glBindTexture(GL_TEXTURE_2D, name);
        const std::uint8_t white[4] = {255, 255, 255, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    } else {
        glBindTexture(GL_TEXTURE_2D, m_premultiplyingTexture);
    }
    // The texel only switches the unit on: the combiner reads none.
    glEnable(GL_TEXTURE_2D);
    for (const StageSetting& setting : kStageSettings)
        glTexEnvi(GL_TEXTURE_ENV, setting.name, setting.stage);
    m_premultiplying = true;
    setPremultiplyingAlpha();
    selectTextureUnit(caller);
}

void Renderer::endPremultiplying()
{
    if (!m_premultiplying)
        return;
    m_premultiplying = false;
    const int caller = m_activeUnit;
    selectTextureUnit(m_premultiplyingUnit);
    for (const StageSetting& setting : kStageSettings)
        glTexEnvi(GL_TEXTURE_ENV, setting.name, setting.initial);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    selectTextureUnit(caller);
}

// An image's texels are straight, so the modulated fragment's alpha holds
// the texel's share too; a premultiplied texel has its share in its colour
// already, and an untextured fragment's alpha is the colour's anyway.
void Renderer::setPremultiplyingAlpha()
{
    const Texture* base = m_boundTextures[0].get();
    const bool straight = base && !base->hasPremultipliedTexels();
    selectTextureUnit(m_premultiplyingUnit);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, straight ? GL_PREVIOUS : GL_PRIMARY_COLOR);
}

namespace {

// The sampler's unit in the program in use, -1 without one.
int samplerUnit(bool inUse, const Core::Ref<Program>& current, const std::string& sampler)
{
    if (!GLEW_ARB_multitexture || !GLEW_ARB_shader_objects || !GLEW_ARB_vertex_shader
        || !GLEW_ARB_fragment_shader || !inUse)
        return -1;
    const auto* program = dynamic_cast<const GLSLProgram*>(current.get());
    return program ? program->getSamplerUnit(sampler) : -1;
}

}

void Renderer::bindTextureToSampler(const std::string& sampler, const Core::Ref<Texture>& texture)
{
    const int unit = samplerUnit(m_programInUse, m_currentProgram, sampler);
    if (unit >= 0)
        bindTexture(unit, texture);
}

void Renderer::unbindTextureFromSampler(const std::string& sampler, const Core::Ref<Texture>& texture)
{
    const int unit = samplerUnit(m_programInUse, m_currentProgram, sampler);
    if (unit >= 0)
        unbindTexture(unit, texture);
}

void Renderer::unbindAllTextures()
{
    for (int unit = 0; unit < kTextureUnits; ++unit)
        if (m_boundTextures[static_cast<std::size_t>(unit)])
            unbindTexture(unit, nullptr);
    selectTextureUnit(0);
}

namespace {

struct TextureFilter {
    GLint minification;
    // 0: the texture keeps its own.
    GLint magnification;
};

constexpr TextureFilter kTextureFilters[] = {
    {GL_NEAREST, GL_NEAREST},
    {GL_LINEAR, GL_LINEAR},
    {GL_NEAREST_MIPMAP_NEAREST, 0},
    {GL_NEAREST_MIPMAP_LINEAR, 0},
    {GL_NEAREST_MIPMAP_LINEAR, 0},
    {GL_LINEAR_MIPMAP_LINEAR, 0},
};
constexpr TextureFilter kDefaultTextureFilter = {GL_LINEAR, GL_LINEAR};

}

void Renderer::setTextureFilter(unsigned target, std::int32_t filter)
{
    const bool known = filter >= 0 && static_cast<std::size_t>(filter) < std::size(kTextureFilters);
    const TextureFilter& chosen = known ? kTextureFilters[static_cast<std::size_t>(filter)] : kDefaultTextureFilter;
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, chosen.minification);
    if (chosen.magnification != 0)
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, chosen.magnification);
}

const Core::Ref<Texture>& Renderer::getBoundTexture(int unit) const
{
    static const Core::Ref<Texture> s_none;
    return isUnit(unit) ? m_boundTextures[static_cast<std::size_t>(unit)] : s_none;
}

void Renderer::releaseResources()
{
    endPremultiplying();
    if (m_premultiplyingTexture != 0) {
        const GLuint name = m_premultiplyingTexture;
        glDeleteTextures(1, &name);
        m_premultiplyingTexture = 0;
    }
    for (Core::Ref<State>& state : defaultStates)
        state.reset();
    for (Core::Ref<Texture>& texture : m_boundTextures)
        texture.reset();
    m_camera = nullptr;
    m_lightSlots.clear();
    m_currentProgram.reset();
    m_programInUse = false;
    m_programs.clear();
    m_vertexBuffer.reset();
    m_vertexCapacity = 0;
    m_vertexCount = 0;
    m_renderTarget.reset();
    for (const Core::Ref<PBuffer>& target : m_renderTargets)
        target->destroy();
    m_renderTargets.clear();
}

}
