#pragma once

#include "core/Ref.h"
#include "rend/Texture.h"
#include "rend/WindowSettings.h"

#include <array>
#include <string>

namespace Rend {

// The one renderer, which is also the application's base class. The platform
// class below it opens the window and context; the application supplies the
// callbacks. Constructed before any window exists.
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

    // Size of the window's client area; needs the context.
    void setSize(int width, int height);
    int getWidth() const { return m_windowWidth; }
    int getHeight() const { return m_windowHeight; }

    // Set by run once the context exists: 1 to 8.
    int getTextureUnitCount() const { return m_textureUnitCount; }

    // Texture units 0 to 7; the operations ignore any other unit. Binding
    // unbinds what the unit held, leaves the unit active and keeps a
    // reference to the texture (an empty one too) until it is unbound.
    static constexpr int kTextureUnits = 8;
    void bindTexture(int unit, const Core::Ref<Texture>& texture);
    // Unbinds whatever the unit holds; the texture argument is not consulted.
    void unbindTexture(int unit, const Core::Ref<Texture>& texture);
    // Units 0 to 7 in order, then unit 0 is left active.
    void unbindAllTextures();
    const Core::Ref<Texture>& getBoundTexture(int unit) const;

    // Gives up what the renderer holds while the context still exists.
    void releaseResources();

    // The renderer of the process: the last one constructed that still lives.
    static Renderer* instance;

protected:
    // The unit count as run sets it, from the current context.
    void readTextureUnitCount();
    void selectTextureUnit(int unit);

    WindowSettings m_windowSettings;
    // Set by the platform class while the window and its context exist; the
    // frame loop skips the rest of a pass once it drops.
    bool m_windowOpen = false;

private:
    int m_textureUnitCount = 0;
    int m_windowWidth = 0;
    int m_windowHeight = 0;
    std::array<Core::Ref<Texture>, kTextureUnits> m_boundTextures;
};

}
