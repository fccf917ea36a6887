#pragma once

#include "rend/Renderer.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace Rend {

// The window, its GL compatibility context, input and timer on SDL2 over X11.
// The application callbacks stay for the application.
class RendererSDL : public Renderer {
public:
    RendererSDL();
    // Releases a window and context still open without calling back (the
    // application's part is gone by now).
    ~RendererSDL() override;

    void init() override;
    void shutdown() override;
    bool processMessages() override;
    void present() override;
    void requestClose() override;
    void redraw() override;
    void setTitle(const std::string& title) override;

    // For long work inside a callback that shows its own progress (the load
    // under its bar): handles every window message waiting now. Input
    // reaches the callbacks as in the frame loop, but a close (the window's,
    // the quit event, or requestClose from a callback) is only noted and
    // ends the handling; returns whether one was. The caller then ends its
    // work and calls requestClose itself.
    bool processWaitingMessages();

    double getTime() override { return m_totalTime; }
    double getFrameTime() override { return m_frameTime; }
    void resetTimer() override;
    void tickTimer() override;

    // Shows a message box over the window (flags are SDL message box flags)
    // and always writes caption and text to standard error, since a box
    // cannot be shown without a display. Returns 1 when the box was shown.
    // Both show the text through Core::printableLines, its trailing newlines
    // left out, each later line indented on standard error. The box keeps
    // its lines and shows a tab as four spaces; a line of more than
    // kMessageBoxColumns characters goes on over as many box lines as it
    // needs, broken at a space near its end where one lies, never inside an
    // escape. Past kMessageBoxLines box lines it shows that many and a last
    // line that says how many of the text's lines standard error holds that
    // the box does not show whole, so that the box and its button stay on a
    // 1024 x 768 screen.
    int messageBox(const std::string& text, const std::string& caption, std::uint32_t flags);
    // The same without an owner window, for when there is no renderer.
    static int messageBoxWithoutOwner(const std::string& text, const std::string& caption, std::uint32_t flags);
    // SDL_MESSAGEBOX_ERROR, for callers that do not include SDL.
    static constexpr std::uint32_t kMessageBoxError = 0x10;
    static constexpr int kMessageBoxLines = 30;
    static constexpr std::size_t kMessageBoxColumns = 100;
    // A long line breaks at a space among its last this many characters.
    static constexpr std::size_t kMessageBoxBreakRoom = 20;
    // For tests: what shows the box in place of SDL_ShowSimpleMessageBox,
    // which it is called as (null gives SDL's back).
    using ShowMessageBox = int (*)(std::uint32_t flags, const char* caption, const char* text, SDL_Window* owner);
    static void setShowMessageBox(ShowMessageBox show);

    // Keeps every library loaded now (with a window open, the GL driver
    // among them) loaded to the process's end. The window's close unloads
    // Mesa's driver, whose globals alone held some of its blocks: a leak
    // checker at exit would report those with frames in no module, which no
    // suppression can name.
    static void keepLoadedLibraries();

    // Key code of an SDL key (SDL_Keycode) under the modifiers (SDL_Keymod):
    // navigation keys 273-281 and Delete 127 on any layout, otherwise the
    // character the key types, 0 when it types none.
    static int translateKey(int keycode, unsigned modifiers);
    // Our button number of an SDL mouse button, 0 for buttons we do not report.
    static int translateMouseButton(int sdlButton);
    // Wheel button of a vertical wheel step (SDL's y after undoing a flipped
    // direction): 5 away from the user, 4 toward; 0 for no vertical step.
    static int translateWheel(int y);

private:
    void createWindow();
    // A hidden window with the pixel format set last; null when SDL cannot
    // make one.
    SDL_Window* makeWindow();
    void searchMultisample();
    void handleEvent(const SDL_Event& event);
    // The exit sequence; each step runs at most once. When onShutdown
    // throws, the context and the window still go before the exception
    // passes on.
    void closeWindow();
    void releaseContext();
    void destroyWindow();

    SDL_Window* m_window = nullptr;
    void* m_context = nullptr;
    std::uint64_t m_counter = 0;
    std::uint64_t m_frequency = 0;
    double m_totalTime = 0.0;
    double m_frameTime = 0.0;
    bool m_videoStarted = false;
    bool m_applicationStarted = false;
    bool m_closing = false;
    // Inside processWaitingMessages: a close is noted, not carried out.
    bool m_holdingClose = false;
    bool m_closeHeld = false;
    // Mode found for full screen, applied to the window when it is made.
    int m_fullScreenMode = -1;
    std::uint32_t m_redrawEvent = 0;
};

}
