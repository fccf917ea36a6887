#include "rend/RendererSDL.h"

#include "core/Printable.h"

#include <GL/glew.h>
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace Rend {

namespace {

struct KeyCode {
    SDL_Keycode key;
    int code;
};

// Fixed codes whatever the layout.
constexpr std::array<KeyCode, 15> kFixedKeys{{
    {SDLK_UP, 273},
    {SDLK_DOWN, 274},
    {SDLK_RIGHT, 275},
    {SDLK_LEFT, 276},
    {SDLK_INSERT, 277},
    {SDLK_HOME, 278},
    {SDLK_END, 279},
    {SDLK_PAGEUP, 280},
    {SDLK_PAGEDOWN, 281},
    {SDLK_DELETE, 127},
    {SDLK_KP_ENTER, 13},
    {SDLK_KP_DIVIDE, '/'},
    {SDLK_KP_MULTIPLY, '*'},
    {SDLK_KP_MINUS, '-'},
    {SDLK_KP_PLUS, '+'},
}};

// Keypad keys type their character with Num Lock and act as the navigation
// keys without it (5 then types nothing).
struct KeypadKey {
    SDL_Keycode key;
    int withNumLock;
    int withoutNumLock;
};

constexpr std::array<KeypadKey, 11> kKeypadKeys{{
    {SDLK_KP_0, '0', 277},
    {SDLK_KP_1, '1', 279},
    {SDLK_KP_2, '2', 274},
    {SDLK_KP_3, '3', 281},
    {SDLK_KP_4, '4', 276},
    {SDLK_KP_5, '5', 0},
    {SDLK_KP_6, '6', 275},
    {SDLK_KP_7, '7', 278},
    {SDLK_KP_8, '8', 273},
    {SDLK_KP_9, '9', 280},
    {SDLK_KP_PERIOD, '.', 127},
}};

// SDL names a key by what it types unshifted; what Shift makes of the
// symbol keys is taken from the US layout.
constexpr char kUnshifted[] = "`1234567890-=[]\\;',./";
constexpr char kShifted[] = "~!@#$%^&*()_+{}|:\"<>?";
static_assert(sizeof(kUnshifted) == sizeof(kShifted));

constexpr int kMaxSamples = 16;

bool isLowerLetter(int c)
{
    // ASCII and Latin-1 lower-case letters; 0xF7 is the division sign.
    return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
}

struct ColorChannels {
    int red, green, blue, alpha;
};

ColorChannels channelsFor(int colorBits)
{
    if (colorBits >= 32)
        return {8, 8, 8, 8};
    if (colorBits >= 24)
        return {8, 8, 8, 0};
    if (colorBits >= 16)
        return {5, 6, 5, 0};
    if (colorBits >= 15)
        return {5, 5, 5, 0};
    return {0, 0, 0, 0};
}

// Requests of 1 or 0 samples ask for no sample buffers.
void setPixelFormat(const WindowSettings& settings, int samples)
{
    const ColorChannels channels = channelsFor(settings.colorBits);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channels.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channels.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channels.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, channels.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, settings.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, settings.stencilBits);
    const int accumChannel = settings.accumBits / 4;
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accumChannel);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accumChannel);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accumChannel);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accumChannel);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 1 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 1 ? samples : 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

bool bitsMatch(std::uint32_t format, int colorBits)
{
    // A 32-bit mode is 24 bits of colour in 4 bytes.
    return colorBits == static_cast<int>(SDL_BITSPERPIXEL(format))
        || colorBits == 8 * static_cast<int>(SDL_BYTESPERPIXEL(format));
}

// Index of the display mode that is exactly what the settings ask, or -1.
int findFullScreenMode(const WindowSettings& settings)
{
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(0, i, &mode) != 0)
            continue;
        if (mode.w == settings.width && mode.h == settings.height && bitsMatch(mode.format, settings.colorBits)
            && (settings.refreshRate == -1 || mode.refresh_rate == settings.refreshRate))
            return i;
    }
    return -1;
}

}

RendererSDL::RendererSDL() = default;

RendererSDL::~RendererSDL()
{
    if (m_window)
        releaseResources();
    releaseContext();
    destroyWindow();
}

void RendererSDL::init()
{
    try {
        createWindow();
        glewExperimental = GL_TRUE;
        if (glewInit() != GLEW_OK)
            throw std::runtime_error("glewInit() failed");
        // From here the application has started, even when onInit throws or
        // closes the window itself: the close then calls onShutdown.
        m_applicationStarted = true;
        onInit();
        if (m_windowOpen)
            onResize(getWidth(), getHeight());
    } catch (...) {
        closeWindow();
        throw;
    }
}

void RendererSDL::createWindow()
{
    if (!m_videoStarted) {
        // GLEW on this platform speaks GLX; an environment setting still wins.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            throw std::runtime_error(std::string("Unable to create window: ") + SDL_GetError());
        m_videoStarted = true;
        m_redrawEvent = SDL_RegisterEvents(1);
    }

    if (m_windowSettings.fullScreen) {
        m_fullScreenMode = findFullScreenMode(m_windowSettings);
        m_windowSettings.fullScreen = m_fullScreenMode >= 0;
    }

    setPixelFormat(m_windowSettings, 0);
    m_window = makeWindow();
    if (!m_window) {
        // SDL chooses the visual inside window creation.
        if (std::strstr(SDL_GetError(), "visual"))
            throw std::runtime_error("Unable to choose pixel format");
        throw std::runtime_error("Unable to create window");
    }
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context)
        throw std::runtime_error("Unable to create OpenGL context");
    if (SDL_GL_MakeCurrent(m_window, m_context) != 0) {
        SDL_GL_DeleteContext(m_context);
        m_context = nullptr;
        throw std::runtime_error("Unable to make OpenGL context current");
    }
    m_windowOpen = true;

    if (m_windowSettings.samples > 1)
        searchMultisample();

    SDL_ShowWindow(m_window);
    SDL_ShowCursor(SDL_DISABLE);
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(m_window, &width, &height);
    setSize(width, height);

    if (m_windowSettings.samples > 1)
        glEnable(GL_MULTISAMPLE);
}

SDL_Window* RendererSDL::makeWindow()
{
    const bool fullScreen = m_windowSettings.fullScreen;
    const std::uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN
        | (fullScreen ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_RESIZABLE);
    const int position = fullScreen ? 0 : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    SDL_Window* window = SDL_CreateWindow(m_windowSettings.title.c_str(), position, position,
                                          m_windowSettings.width, m_windowSettings.height, flags);
    if (window && fullScreen) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(0, m_fullScreenMode, &mode) != 0 || SDL_SetWindowDisplayMode(window, &mode) != 0) {
            SDL_SetWindowFullscreen(window, 0);
            m_windowSettings.fullScreen = false;
        }
    }
    return window;
}

// The first window and its context are current. Each request is tried by
// making a window with it; the first that can be made with a working context
// replaces the first window.
void RendererSDL::searchMultisample()
{
    // Requests below 2 samples ask for no sample buffers: the first window's
    // format, which stays.
    for (int samples = kMaxSamples; samples > 1; --samples) {
        setPixelFormat(m_windowSettings, samples);
        SDL_Window* window = makeWindow();
        if (!window)
            continue;
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (!context || SDL_GL_MakeCurrent(window, context) != 0) {
            if (context)
                SDL_GL_DeleteContext(context);
            SDL_DestroyWindow(window);
            break;
        }
        GLint obtained = 0;
        glGetIntegerv(GL_SAMPLES, &obtained);
        SDL_GL_DeleteContext(m_context);
        SDL_DestroyWindow(m_window);
        m_window = window;
        m_context = context;
        m_windowSettings.samples = std::max(1, static_cast<int>(obtained));
        return;
    }
    SDL_GL_MakeCurrent(m_window, m_context);
    m_windowSettings.samples = 1;
}

void RendererSDL::shutdown()
{
    // onShutdown answers a started onInit, once.
    if (m_applicationStarted) {
        m_applicationStarted = false;
        onShutdown();
    }
    releaseResources();
}

void RendererSDL::closeWindow()
{
    if (m_holdingClose) {
        m_closeHeld = true;
        return;
    }
    // A close asked for from inside the close (onShutdown) must not take the
    // context from under the clean-up that is still running.
    if (m_closing)
        return;
    m_closing = true;
    m_windowOpen = false;
    try {
        shutdown();
    } catch (...) {
        releaseResources();
        releaseContext();
        destroyWindow();
        m_closing = false;
        throw;
    }
    releaseContext();
    destroyWindow();
    m_closing = false;
}

void RendererSDL::releaseContext()
{
    if (!m_context)
        return;
    SDL_GL_MakeCurrent(m_window, nullptr);
    SDL_GL_DeleteContext(m_context);
    m_context = nullptr;
}

void RendererSDL::destroyWindow()
{
    if (m_window) {
        SDL_ShowCursor(SDL_ENABLE);
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
    // Stopping video also drops the events still queued for the window.
    if (m_videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        m_videoStarted = false;
    }
}

bool RendererSDL::processMessages()
{
    if (!m_window)
        return false;
    SDL_Event event;
    if (m_windowSettings.eventDriven) {
        if (SDL_WaitEvent(&event) == 0) {
            closeWindow();
            return false;
        }
        handleEvent(event);
        return true;
    }
    if (SDL_PollEvent(&event))
        handleEvent(event);
    return true;
}

bool RendererSDL::processWaitingMessages()
{
    if (!m_window)
        return false;
    m_holdingClose = true;
    m_closeHeld = false;
    SDL_Event event;
    try {
        while (!m_closeHeld && SDL_PollEvent(&event))
            handleEvent(event);
    } catch (...) {
        m_holdingClose = false;
        throw;
    }
    m_holdingClose = false;
    return m_closeHeld;
}

void RendererSDL::handleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        closeWindow();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != SDL_GetWindowID(m_window))
            break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            closeWindow();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            setSize(event.window.data1, event.window.data2);
            onResize(event.window.data1, event.window.data2);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            onActivate();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            onDeactivate();
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
        onKeyDown(translateKey(event.key.keysym.sym, event.key.keysym.mod));
        break;
    case SDL_KEYUP:
        onKeyUp(translateKey(event.key.keysym.sym, event.key.keysym.mod));
        break;
    case SDL_MOUSEMOTION:
        onMouseMove(event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (const int button = translateMouseButton(event.button.button)) {
            if (event.type == SDL_MOUSEBUTTONDOWN)
                onMouseDown(event.button.x, event.button.y, button);
            else
                onMouseUp(event.button.x, event.button.y, button);
        }
        break;
    case SDL_MOUSEWHEEL: {
        const int y = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (const int button = translateWheel(y))
            onMouseDown(event.wheel.mouseX, event.wheel.mouseY, button);
        break;
    }
    default:
        break;
    }
}

int RendererSDL::translateKey(int keycode, unsigned modifiers)
{
    for (const KeyCode& fixed : kFixedKeys)
        if (fixed.key == keycode)
            return fixed.code;
    for (const KeypadKey& keypad : kKeypadKeys)
        if (keypad.key == keycode)
            return (modifiers & KMOD_NUM) ? keypad.withNumLock : keypad.withoutNumLock;
    // Keys named by a scan code type nothing; the others are named by their
    // character (UTF-16 units only, as the key codes are).
    if ((keycode & SDLK_SCANCODE_MASK) || keycode <= 0 || keycode > 0xFFFF)
        return 0;
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    const bool capsLock = (modifiers & KMOD_CAPS) != 0;
    if (isLowerLetter(keycode))
        return shift != capsLock ? keycode - 0x20 : keycode;
    if (shift && keycode < 0x80) {
        if (const char* found = std::strchr(kUnshifted, keycode))
            return static_cast<unsigned char>(kShifted[found - kUnshifted]);
    }
    return keycode;
}

int RendererSDL::translateMouseButton(int sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 1;
    case SDL_BUTTON_RIGHT:
        return 2;
    case SDL_BUTTON_MIDDLE:
        return 3;
    default:
        return 0;
    }
}

int RendererSDL::translateWheel(int y)
{
    if (y > 0)
        return 5;
    if (y < 0)
        return 4;
    return 0;
}

void RendererSDL::present()
{
    if (m_window && m_context)
        SDL_GL_SwapWindow(m_window);
}

void RendererSDL::requestClose()
{
    if (m_window)
        closeWindow();
}

void RendererSDL::redraw()
{
    if (!m_window)
        return;
    if (m_windowSettings.eventDriven) {
        // Wakes the waiting loop, which renders after every event it handles.
        SDL_Event event{};
        event.type = m_redrawEvent;
        SDL_PushEvent(&event);
        return;
    }
    onRender();
    present();
}

void RendererSDL::setTitle(const std::string& title)
{
    if (m_window)
        SDL_SetWindowTitle(m_window, title.c_str());
}

void RendererSDL::resetTimer()
{
    m_counter = SDL_GetPerformanceCounter();
    m_frequency = SDL_GetPerformanceFrequency();
    m_totalTime = 0.0;
    m_frameTime = 0.0;
}

void RendererSDL::tickTimer()
{
    const std::uint64_t now = SDL_GetPerformanceCounter();
    m_frameTime = static_cast<double>(now - m_counter) / static_cast<double>(m_frequency);
    m_totalTime += m_frameTime;
    m_counter = now;
}

namespace {

// Later lines of a report on standard error.
constexpr std::string_view kReportIndent = "    ";

RendererSDL::ShowMessageBox s_showMessageBox = nullptr;

// The line that ends a report is the sink's own.
std::string_view withoutTrailingNewlines(const std::string& text)
{
    return std::string_view(text).substr(0, text.find_last_not_of('\n') + 1);
}

// The byte offset of character `index` in the UTF-8 line, or its size.
std::size_t offsetOfCharacter(std::string_view line, std::size_t index)
{
    std::size_t offset = 0;
    for (std::size_t seen = 0; offset < line.size(); ++offset) {
        if ((static_cast<unsigned char>(line[offset]) & 0xC0) != 0x80 && seen++ == index)
            return offset;
    }
    return offset;
}

// The length of the escape that starts the shown text: printable shows a
// backslash only as the start of "\\", "\xHH" or "\u00HH".
std::size_t escapeLength(std::string_view shown)
{
    const std::size_t length = shown.size() < 2 ? 1 : shown[1] == 'x' ? 4 : shown[1] == 'u' ? 6 : 2;
    return std::min(length, shown.size());
}

// The byte offset at which the first box line of the line ends at the
// latest: after the characters that fit, and before an escape that would not
// fit whole; the line's size when all of it fits.
std::size_t fittingEnd(std::string_view line)
{
    std::size_t offset = 0;
    for (std::size_t shown = 0; offset < line.size();) {
        // Escapes are ASCII: their characters are their bytes.
        std::size_t characters = 1;
        std::size_t bytes = 1;
        if (line[offset] == '\\') {
            characters = bytes = escapeLength(line.substr(offset));
        } else {
            while (offset + bytes < line.size() && (static_cast<unsigned char>(line[offset + bytes]) & 0xC0) == 0x80)
                ++bytes;
        }
        if (shown + characters > RendererSDL::kMessageBoxColumns)
            break;
        shown += characters;
        offset += bytes;
    }
    return offset;
}

// One line of the text as box lines of at most kMessageBoxColumns
// characters: broken at the last space among the last characters that
// fit (kMessageBoxBreakRoom of them, or the one right after them), the run
// of spaces there left out, else after the last character that fits, never
// inside an escape.
void appendBoxLines(std::string_view line, std::vector<std::string>& boxLines)
{
    for (;;) {
        // Only the characters that fit are counted: a line may be long.
        const std::size_t end = fittingEnd(line);
        if (end == line.size())
            break;
        const std::size_t from =
            offsetOfCharacter(line, RendererSDL::kMessageBoxColumns - RendererSDL::kMessageBoxBreakRoom);
        // No escape holds a space.
        const std::size_t space = line.substr(0, end + 1).find_last_of(' ');
        if (space != std::string_view::npos && space >= from) {
            const std::size_t before = line.find_last_not_of(' ', space);
            boxLines.emplace_back(line.substr(0, before == std::string_view::npos ? 0 : before + 1));
            const std::size_t after = line.find_first_not_of(' ', space);
            if (after == std::string_view::npos)
                return;
            line.remove_prefix(after);
        } else {
            boxLines.emplace_back(line.substr(0, end));
            line.remove_prefix(end);
        }
    }
    boxLines.emplace_back(line);
}

// The text as the box shows it: its lines kept, a tab as four spaces, a
// line longer than the box is wide on as many box lines as it needs, and
// past the box's lines the count of the text's lines it does not show
// whole.
std::string boxText(const std::string& text)
{
    std::vector<std::string> boxLines;
    // The text's lines that end past the box's last line.
    std::size_t notWhole = 0;
    const std::string shown = Core::printableLines(withoutTrailingNewlines(text));
    std::string_view rest = shown;
    for (;;) {
        const std::size_t newline = rest.find('\n');
        std::string line;
        // SDL's X11 box draws a tab as the font's glyph for it.
        for (const char c : rest.substr(0, newline)) {
            if (c == '\t')
                line += kReportIndent;
            else
                line += c;
        }
        appendBoxLines(line, boxLines);
        if (boxLines.size() > static_cast<std::size_t>(RendererSDL::kMessageBoxLines))
            ++notWhole;
        if (newline == std::string_view::npos)
            break;
        rest.remove_prefix(newline + 1);
    }
    // SDL's box is as wide as its widest line and grows a line's height for
    // each line, both past the screen.
    const std::size_t kept = std::min(boxLines.size(), static_cast<std::size_t>(RendererSDL::kMessageBoxLines));
    std::string boxed;
    for (std::size_t i = 0; i < kept; ++i)
        boxed += (i ? "\n" : "") + boxLines[i];
    if (notWhole == 0)
        return boxed;
    boxed += "\n... " + std::to_string(notWhole) + (notWhole == 1 ? " more line" : " more lines") +
             " on standard error";
    return boxed;
}

int showMessageBox(const std::string& text, const std::string& caption, std::uint32_t flags, SDL_Window* owner)
{
    const std::string shownCaption = Core::printable(caption);
    std::cerr << shownCaption << ": " << Core::printableLines(withoutTrailingNewlines(text), kReportIndent)
              << std::endl;
    const RendererSDL::ShowMessageBox show = s_showMessageBox ? s_showMessageBox : &SDL_ShowSimpleMessageBox;
    return show(flags, shownCaption.c_str(), boxText(text).c_str(), owner) == 0 ? 1 : 0;
}

}

static_assert(RendererSDL::kMessageBoxError == SDL_MESSAGEBOX_ERROR);

int RendererSDL::messageBox(const std::string& text, const std::string& caption, std::uint32_t flags)
{
    return showMessageBox(text, caption, flags, m_window);
}

void RendererSDL::setShowMessageBox(ShowMessageBox show)
{
    s_showMessageBox = show;
}

void RendererSDL::keepLoadedLibraries()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0])
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

int RendererSDL::messageBoxWithoutOwner(const std::string& text, const std::string& caption, std::uint32_t flags)
{
    return showMessageBox(text, caption, flags, nullptr);
}

}
