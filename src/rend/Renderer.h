#pragma once

#include "core/Ref.h"
#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "rend/PBuffer.h"
#include "rend/Program.h"
#include "rend/SceneInterface.h"
#include "rend/State.h"
#include "rend/Texture.h"
#include "rend/TextureEnv.h"
#include "rend/WindowSettings.h"
#include "vis/Frustum.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Rend {

class BufferObject;

// The one renderer, which is also the application's base class. The platform
// class below it opens the window and context; the application supplies the
// callbacks. Constructed before any window exists: nothing here needs a
// context before run.
class Renderer {
public:
    Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    virtual ~Renderer();

    // Window and context.
    virtual void init() = 0;
    virtual void shutdown() = 0;
    // false ends the frame loop.
    virtual bool processMessages() = 0;
    virtual void present() = 0;
    // Runs the whole exit sequence before it returns.
    virtual void requestClose() = 0;
    virtual void redraw() = 0;
    virtual void setTitle(const std::string& title);

    // Application callbacks.
    virtual void onInit() = 0;
    virtual void onShutdown() = 0;
    virtual void onUpdate(float time) = 0;
    virtual void onRender() = 0;
    virtual void onMouseMove(int x, int y) = 0;
    // Buttons: 1 left, 2 right, 3 middle, 4 wheel toward the user, 5 away.
    virtual void onMouseDown(int x, int y, int button) = 0;
    virtual void onMouseUp(int x, int y, int button) = 0;
    virtual void onKeyDown(int key) = 0;
    virtual void onKeyUp(int key) = 0;
    virtual void onActivate() = 0;
    virtual void onDeactivate() = 0;
    virtual void onResize(int width, int height) = 0;

    // Timer, in seconds; it moves only in tickTimer.
    virtual double getTime() = 0;
    virtual double getFrameTime() = 0;
    virtual void resetTimer() = 0;
    virtual void tickTimer() = 0;

    // The whole life of the application; returns when the loop ends.
    void run();

    void setWindowSettings(const WindowSettings& settings) { m_windowSettings = settings; }
    const WindowSettings& getWindowSettings() const { return m_windowSettings; }
    void setEventDriven(bool eventDriven) { m_windowSettings.eventDriven = eventDriven; }

    // Transforms and camera. pushTransform multiplies a node's row-major
    // matrix onto the texture matrix of unit 0 and the modelview, each pushed
    // first, and leaves the matrix mode at modelview.
    void pushTransform(const Math::Matrix4& matrix);
    void popTransform();
    // Loads the camera's projection and view (identity without one), then
    // the frustum and the axes read back from the modelview.
    void setCamera(SceneCamera* camera);
    SceneCamera* getCamera() const { return m_camera; }
    const Vis::Frustum& getFrustum() const { return m_frustum; }
    // Right, up and backward in world space, from the last setCamera.
    const Math::Vector3& getCameraAxis(int row) const { return m_cameraAxes[static_cast<std::size_t>(row)]; }
    // Both held transposed (GL order); perspective cameras only.
    const Math::Matrix4& getProjection() const { return m_projection; }
    const Math::Matrix4& getInfiniteProjection() const { return m_infiniteProjection; }
    const Math::Matrix4& getModelMatrix() const { return m_modelMatrix; }
    // From the GL projection and modelview matrices.
    void extractFrustum(Vis::Frustum& frustum) const;
    // From the perspective camera's geometry; the same planes as extractFrustum.
    void computeFrustum(Vis::Frustum& frustum) const;

    // Lights. Slots are made by the first addLight: min(GL_MAX_LIGHTS, 32).
    void addLight(SceneLight* light);
    void removeLight(SceneLight* light);
    void removeAllLights();
    void enableLight(int slot, SceneLight* light);
    void disableLight(int slot);
    int getLightSlotCount() const { return m_lightSlotCount; }
    SceneLight* getLight(int slot) const;
    std::uint32_t getUsedLightMask() const { return m_usedLights; }

    // Size of the window's client area; needs the context.
    void setSize(int width, int height);
    int getWidth() const { return m_windowWidth; }
    int getHeight() const { return m_windowHeight; }
    // Viewport and scissor rectangle; both re-apply the camera.
    void setViewport(int x, int y, int width, int height);
    void resetViewport();
    void getViewport(int& x, int& y, int& width, int& height) const;
    int getViewportWidth() const { return m_viewportWidth; }
    int getViewportHeight() const { return m_viewportHeight; }
    // 0 projection, 1 modelview, 2 texture; any other index does nothing.
    void setMatrixMode(int index);

    // Clears. The mask: 1 colour, 2 depth, 4 stencil, 8 accumulation.
    void setClearColor(float r, float g, float b, float a);
    void setClearDepth(float depth);
    void setClearStencil(int value);
    // Stored only.
    void setClearAccum(float r, float g, float b, float a);
    const Math::Vector4& getClearColor() const { return m_clearColor; }
    const Math::Vector4& getClearAccum() const { return m_clearAccum; }
    float getClearDepth() const { return m_clearDepth; }
    int getClearStencil() const { return m_clearStencil; }
    void clear(unsigned mask);
    void clearColorBuffer();
    void clearDepthBuffer();
    void clearStencilBuffer();
    void clearAccumBuffer();

    // Statistics.
    void resetCounters();
    void addPrimitiveCount(std::uint32_t n) { m_triangleCount += n; }
    std::uint32_t getTriangleCount() const { return m_triangleCount; }
    std::uint32_t getParticleCount() const { return m_particleCount; }
    std::uint32_t getMeshCount() const { return m_meshCount; }
    std::uint32_t getNodeCount() const { return m_nodeCount; }
    std::uint32_t getBillboardCount() const { return m_billboardCount; }
    std::uint32_t getGlowCount() const { return m_glowCount; }
    void addParticleCount(std::uint32_t n) { m_particleCount += n; }
    void addMeshCount(std::uint32_t n) { m_meshCount += n; }
    void addNodeCount(std::uint32_t n) { m_nodeCount += n; }
    void addBillboardCount(std::uint32_t n) { m_billboardCount += n; }
    void addGlowCount(std::uint32_t n) { m_glowCount += n; }

    // Programs. A duplicate is appended again; findProgram gives the first
    // of a name (never for an empty name). useProgram sets the program's
    // "time" to getTime().
    void addProgram(const Core::Ref<Program>& program);
    void removeProgram(const Core::Ref<Program>& program);
    Core::Ref<Program> findProgram(const std::string& name) const;
    void useProgram(const Core::Ref<Program>& program);
    void unuseProgram(const Core::Ref<Program>& program);
    const std::vector<Core::Ref<Program>>& getPrograms() const { return m_programs; }
    const Core::Ref<Program>& getCurrentProgram() const { return m_currentProgram; }
    bool isProgramInUse() const { return m_programInUse; }

    // Render targets, made and switched by name; "screen" is the window. A
    // target is a framebuffer object with GL_EXT_framebuffer_object, else a
    // plain target that does nothing, so drawing stays on the window. A
    // target of the same name is not looked for; errors of the target's
    // creation pass out and leave the list as it was.
    Core::Ref<PBuffer> createRenderTarget(const std::string& name, int width, int height, bool mipmaps);
    // The first target of exactly that name; empty for none or an empty name.
    Core::Ref<PBuffer> findRenderTarget(const std::string& name) const;
    // Destroys the target and takes it off the list, the window's again if
    // it was current: what made it is gone.
    void removeRenderTarget(const Core::Ref<PBuffer>& target);
    // Ends the current target, then begins the named one; "screen" or a name
    // of no target leaves drawing on the window.
    void setRenderTarget(const std::string& name);
    // "" while drawing goes to the window.
    std::string getRenderTargetName() const;
    const Core::Ref<PBuffer>& getRenderTarget() const { return m_renderTarget; }
    const std::vector<Core::Ref<PBuffer>>& getRenderTargets() const { return m_renderTargets; }

    // Frame helpers: the viewport over the current target (begun) or the
    // window, every state kind enabled and the states reset; end ends the
    // target and resets the viewport, or presents.
    void beginFrame();
    void endFrame();

    // The dynamic buffer of 48-byte vertices: position at 0, normal at 12,
    // texture coordinate at 24, colour at 32. Reserving resets the count and
    // only ever grows the storage; false when the request is above
    // kMaxVertices or GL refuses it, and the old storage stays.
    static constexpr std::size_t kVertexSize = 48;
    static constexpr std::size_t kMaxVertices = std::size_t(1) << 22;
    bool reserveVertexBuffer(std::size_t count);
    // Draws the vertices written so far, at most the capacity.
    void drawVertexBuffer(unsigned primitiveType);
    BufferObject* getVertexBuffer() const { return m_vertexBuffer.get(); }
    void setVertexCount(std::size_t count) { m_vertexCount = count; }
    std::size_t getVertexCount() const { return m_vertexCount; }
    std::size_t getVertexCapacity() const { return m_vertexCapacity; }

    // Texture units 0 to 7; the operations ignore any other unit. Binding
    // unbinds what the unit held, leaves the unit active and keeps a
    // reference to the texture (an empty one too) until it is unbound.
    static constexpr int kTextureUnits = 8;
    void bindTexture(int unit, const Core::Ref<Texture>& texture);
    // Unbinds whatever the unit holds; the texture argument is not consulted.
    void unbindTexture(int unit, const Core::Ref<Texture>& texture);
    // Makes the unit (0 up to the context's limit, past the 8 the operations
    // use) active. Every selection of a unit goes through here, so that the
    // renderer knows the active unit without asking GL, which would make a
    // driver that runs GL on a thread of its own wait. A negative unit or one
    // past the context's limit is ignored, as GL would refuse it: the active
    // unit and the record stay as they were.
    void selectTextureUnit(int unit);
    // The unit last selected, or the one the context had when run read it.
    int getActiveTextureUnit() const { return m_activeUnit; }
    // Through the sampler-to-unit mapping of the program in use; nothing
    // without one or for a sampler it does not have.
    void bindTextureToSampler(const std::string& sampler, const Core::Ref<Texture>& texture);
    void unbindTextureFromSampler(const std::string& sampler, const Core::Ref<Texture>& texture);
    // Units 0 to 7 in order, then unit 0 is left active.
    void unbindAllTextures();
    const Core::Ref<Texture>& getBoundTexture(int unit) const;
    // The filters of the texture bound to target on the active unit: 0
    // nearest, 1 linear, 2 to 5 a mipmap minification with the magnification
    // left as it is (4 is 3), any other value linear. Needs only the context.
    static void setTextureFilter(unsigned target, std::int32_t filter);

    // Render-state mask: bits 0 to 10 gate the kinds 0 to 10, bits 11 and 12
    // together the program kind.
    static constexpr std::uint32_t kAllStates = 0x3fff;
    static constexpr std::uint32_t kProgramStateBits = 0x1800;
    void enableAllStates() { m_stateMask = kAllStates; }
    void disableAllStates() { m_stateMask = 0; }
    std::uint32_t getStateMask() const { return m_stateMask; }
    void setAlphaStateEnabled(bool on) { setStateBits(1u << 0, on); }
    bool isAlphaStateEnabled() const { return (m_stateMask & (1u << 0)) != 0; }
    void setBlendStateEnabled(bool on) { setStateBits(1u << 1, on); }
    bool isBlendStateEnabled() const { return (m_stateMask & (1u << 1)) != 0; }
    void setCullStateEnabled(bool on) { setStateBits(1u << 2, on); }
    bool isCullStateEnabled() const { return (m_stateMask & (1u << 2)) != 0; }
    void setDitherStateEnabled(bool on) { setStateBits(1u << 3, on); }
    bool isDitherStateEnabled() const { return (m_stateMask & (1u << 3)) != 0; }
    void setFogStateEnabled(bool on) { setStateBits(1u << 4, on); }
    bool isFogStateEnabled() const { return (m_stateMask & (1u << 4)) != 0; }
    void setLogicOpStateEnabled(bool on) { setStateBits(1u << 5, on); }
    bool isLogicOpStateEnabled() const { return (m_stateMask & (1u << 5)) != 0; }
    void setMaterialStateEnabled(bool on) { setStateBits(1u << 6, on); }
    bool isMaterialStateEnabled() const { return (m_stateMask & (1u << 6)) != 0; }
    void setPolygonStateEnabled(bool on) { setStateBits(1u << 7, on); }
    bool isPolygonStateEnabled() const { return (m_stateMask & (1u << 7)) != 0; }
    void setStencilStateEnabled(bool on) { setStateBits(1u << 8, on); }
    bool isStencilStateEnabled() const { return (m_stateMask & (1u << 8)) != 0; }
    void setTextureStateEnabled(bool on) { setStateBits(1u << 9, on); }
    bool isTextureStateEnabled() const { return (m_stateMask & (1u << 9)) != 0; }
    void setZBufferStateEnabled(bool on) { setStateBits(1u << 10, on); }
    bool isZBufferStateEnabled() const { return (m_stateMask & (1u << 10)) != 0; }
    void setProgramStateEnabled(bool on) { setStateBits(kProgramStateBits, on); }
    bool isProgramStateEnabled() const { return (m_stateMask & kProgramStateBits) != 0; }

    // Each apply returns at once when its mask bit is clear or the state is
    // null, except the cull apply, which then resets culling.
    void applyAlphaState(const AlphaState* state);
    void applyBlendState(const BlendState* state);
    void applyCullState(const CullState* state);
    void applyDitherState(const DitherState* state);
    void applyFogState(const FogState* state);
    void applyLogicOpState(const LogicOpState* state);
    void applyMaterialState(const MaterialState* state);
    void applyPolygonState(const PolygonState* state);
    void applyStencilState(const StencilState* state);
    void applyZBufferState(const ZBufferState* state);
    void applyTextureState(const TextureState* state);
    void unapplyTextureState(const TextureState* state);
    void applyProgramState(const ProgramState* state);
    void unapplyProgramState(const ProgramState* state);
    // The default states of kinds 0 to 8 and 10, then no textures, no
    // lights and no program.
    void resetStates();
    // The environment to the active unit and the wrap modes to the texture
    // bound to target on it.
    void applyTextureEnv(const Core::Ref<TextureEnv>& environment, unsigned target);
    // Switches the coordinate generation off again.
    void unapplyTextureEnv(const Core::Ref<TextureEnv>& environment, unsigned target);

    // One default state per kind, indexed by StateKind; the program entry
    // stays empty. Filled by the constructor, emptied by releaseResources.
    static std::array<Core::Ref<State>, kStateKindCount> defaultStates;
    static const State* getDefaultState(StateKind kind)
    {
        return defaultStates[static_cast<std::size_t>(kind)].get();
    }

    // Set by run once the context exists: 1 to 8.
    int getTextureUnitCount() const { return m_textureUnitCount; }

    // The premultiplying stage, for the drawing modes that blend
    // premultiplied colour: while it is on, the last unit the context gives
    // (past those the effects draw with) holds a white texel of the
    // renderer's own, and its combiner multiplies each fixed-function
    // fragment's colour by an alpha: the fragment's own while bindTexture
    // holds a texture of straight texels on unit 0, the colour's alone
    // otherwise, as texels the card drew are premultiplied already. A
    // program in use ignores the stage; a texture bound on its unit ends it,
    // and it does not begin over one. Nothing without a second unit and
    // texture combiners. Both put back the active unit (getActiveTextureUnit);
    // the end leaves the stage's unit as GL starts it: no texture, 2-D
    // texturing off, the environment's initial settings.
    void beginPremultiplying();
    void endPremultiplying();
    bool isPremultiplying() const { return m_premultiplying; }
    // -1 when the context gives none.
    int getPremultiplyingUnit() const { return m_premultiplyingUnit; }

    // Gives up what the renderer holds while the context still exists.
    void releaseResources();

    // The renderer of the process: the last one constructed that still lives.
    static Renderer* instance;

protected:
    // The unit count as run sets it, the premultiplying stage's unit, the
    // units GL can make active and the active unit, from the current context.
    void readTextureUnitCount();

    WindowSettings m_windowSettings;
    // Set by the platform class while the window and its context exist; the
    // frame loop skips the rest of a pass once it drops.
    bool m_windowOpen = false;

private:
    void setStateBits(std::uint32_t bits, bool on)
    {
        m_stateMask = on ? (m_stateMask | bits) : (m_stateMask & ~bits);
    }
    void applyCamera();
    void readCameraAxes();
    void resetCulling();
    // Whether the state's texture takes the texture coordinates that the
    // geometry gives, on unit 0 inside pushTransform: the node's matrix
    // there is for coordinates generated from positions, not for these.
    bool takesOwnCoordinates(const TextureState& state) const;
    // The units glActiveTexture takes in the current context.
    void readSelectableUnits();
    // Unbinds without telling the premultiplying stage.
    void releaseUnit(int unit);
    // The stage's alpha for what unit 0 holds now; the stage's unit is left active.
    void setPremultiplyingAlpha();

    int m_lightSlotCount = 0;
    int m_textureUnitCount = 0;
    int m_premultiplyingUnit = -1;
    int m_activeUnit = 0;
    // The units the context can make active; 0 until read.
    int m_selectableUnits = 0;
    bool m_premultiplying = false;
    // The stage's white texel, made at its first use in the context.
    std::uint32_t m_premultiplyingTexture = 0;
    std::uint32_t m_stateMask = kAllStates;
    SceneCamera* m_camera = nullptr;
    std::array<Math::Vector3, 3> m_cameraAxes;
    Math::Matrix4 m_infiniteProjection;
    Math::Matrix4 m_projection;
    Math::Matrix4 m_modelMatrix;
    // pushTransform levels not yet popped.
    int m_pushedTransforms = 0;
    Vis::Frustum m_frustum;
    std::vector<SceneLight*> m_lightSlots;
    std::uint32_t m_usedLights = 0;
    int m_windowWidth = 0;
    int m_windowHeight = 0;
    int m_viewportX = 0;
    int m_viewportY = 0;
    int m_viewportWidth = 0;
    int m_viewportHeight = 0;
    Math::Vector4 m_clearColor{0, 0, 0, 1};
    Math::Vector4 m_clearAccum{0, 0, 0, 1};
    float m_clearDepth = 0.0f;
    int m_clearStencil = 0;
    std::array<Core::Ref<Texture>, kTextureUnits> m_boundTextures;
    std::vector<Core::Ref<Program>> m_programs;
    bool m_programInUse = false;
    Core::Ref<Program> m_currentProgram;
    std::vector<Core::Ref<PBuffer>> m_renderTargets;
    Core::Ref<PBuffer> m_renderTarget;
    std::uint32_t m_triangleCount = 0;
    std::uint32_t m_particleCount = 0;
    std::uint32_t m_meshCount = 0;
    std::uint32_t m_nodeCount = 0;
    std::uint32_t m_billboardCount = 0;
    std::uint32_t m_glowCount = 0;
    std::unique_ptr<BufferObject> m_vertexBuffer;
    std::size_t m_vertexCount = 0;
    std::size_t m_vertexCapacity = 0;
};

}
