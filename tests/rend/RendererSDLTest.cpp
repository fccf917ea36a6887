/*
 * Runs a renderer on a live X display, feeds it synthetic SDL events and checks what reached the
 * application's callbacks. A test sets hooks on a recording application and calls run(); the hook
 * inside onInit fills SDL's queue, the renderer's loop turns the events into callbacks, and each
 * callback appends a line to a log that is compared after run() has returned. Events carry the id
 * of the window whose context is current, so those for a window have to be built inside a hook. A
 * hook or a queued event must also end the loop, by a quit, a close or requestClose(). The window
 * tests instead read OpenGL state during a render, while the context still exists.
 */
#include "rend/ApplicationAdapter.h"
#include "TestSupport.h"

#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Each renderer drops its X connection when its window closes. Xvfb resets
// when its last client leaves and refuses connections meanwhile, so this
// process holds a connection of its own until it exits. GLX is started on it
// too, which keeps Mesa's driver loaded to the end: the leak checker can then
// name the driver's own leaks (which the suppressions cover) after the
// renderers have closed their displays.
class KeepDisplayOpen : public testing::Environment {
public:
    // A failed ASSERT returns from this function at once, so a library or symbol that was not
    // found ends the set-up before its null pointer can be called.
    void SetUp() override
    {
        // Neither library is unloaded here, so their code stays mapped, and the connection opened
        // below stays usable, after this function returns.
        void* x11 = SDL_LoadObject("libX11.so.6");
        void* gl = SDL_LoadObject("libGL.so.1");
        ASSERT_TRUE(x11 && gl) << SDL_GetError();
        // X types appear as void* because no X header is included. The casts must therefore match
        // the real C signatures by hand; the compiler cannot check them.
        const auto openDisplay = reinterpret_cast<void* (*)(const char*)>(SDL_LoadFunction(x11, "XOpenDisplay"));
        const auto xFree = reinterpret_cast<int (*)(void*)>(SDL_LoadFunction(x11, "XFree"));
        const auto fbConfigs = reinterpret_cast<void* (*)(void*, int, int*)>(SDL_LoadFunction(gl, "glXGetFBConfigs"));
        ASSERT_TRUE(openDisplay && xFree && fbConfigs);
        // Another test process may just have left the server resetting.
        void* display = nullptr;
        // Stops at the first connection. Each failure is followed by a wait of 100 ms, so 50
        // failures take about 5 seconds before the assertion below gives up. A null name makes
        // XOpenDisplay use the DISPLAY variable.
        for (int attempt = 0; attempt < 50 && !display; ++attempt) {
            display = openDisplay(nullptr);
            if (!display)
                SDL_Delay(100);
        }
        ASSERT_NE(display, nullptr);
        int count = 0;
        // The query for screen 0 is what starts GLX on this connection. The list itself is not
        // used, but it belongs to the caller and goes back through XFree; the display is left open
        // on purpose, though its pointer goes out of scope.
        void* configs = fbConfigs(display, 0, &count);
        ASSERT_NE(configs, nullptr);
        xFree(configs);
    }
};

// The initializer runs before main, so the environment is registered by the time the tests start.
// GoogleTest takes ownership of the object and deletes it; this pointer must not.
testing::Environment* const s_keepDisplayOpen = testing::AddGlobalTestEnvironment(new KeepDisplayOpen);

// Records every callback as a short line; a script runs inside onInit.
class Recorder : public Rend::ApplicationAdapter {
public:
    // Entries stay in call order and are not cleared between runs, so a test that runs the same
    // application twice has to clear them itself.
    std::vector<std::string> log;
    // Hooks are empty unless a test sets them. The callbacks check before calling, since calling
    // an empty std::function throws.
    std::function<void(Recorder&)> script;
    std::function<void(Recorder&)> atUpdate;
    std::function<void(Recorder&)> atRender;
    std::function<void(Recorder&)> atShutdown;
    std::function<void(Recorder&, int)> atKeyUp;
    // Counts over the whole life of the object, not per run.
    int updates = 0;

    void onInit() override
    {
        // Logged before the script runs, so the entry is there even when the script closes the
        // window or throws.
        add("init");
        if (script)
            script(*this);
    }
    // Adds its entry before the hook runs, so a clean-up that throws or asks for another close
    // still counts as one shutdown, and a second call would show as a second entry.
    void onShutdown() override
    {
        // The context is still there for the application to clean up.
        add(SDL_GL_GetCurrentContext() ? "shutdown" : "shutdown without context");
        if (atShutdown)
            atShutdown(*this);
    }
    void onUpdate(float) override
    {
        // Raised before the hook, which thus sees the number of the current pass: 1 in the first.
        ++updates;
        add("update");
        if (atUpdate)
            atUpdate(*this);
    }
    void onRender() override
    {
        add("render");
        if (atRender)
            atRender(*this);
    }
    void present() override
    {
        add("present");
        // The override only adds the log line; the base class still has to do the presenting.
        RendererSDL::present();
    }
    void onMouseMove(int x, int y) override { add("move " + std::to_string(x) + " " + std::to_string(y)); }
    void onMouseDown(int x, int y, int button) override { add(mouse("down", x, y, button)); }
    void onMouseUp(int x, int y, int button) override { add(mouse("up", x, y, button)); }
    void onKeyDown(int key) override { add("keydown " + std::to_string(key)); }
    void onKeyUp(int key) override
    {
        add("keyup " + std::to_string(key));
        if (atKeyUp)
            atKeyUp(*this, key);
    }
    void onActivate() override { add("activate"); }
    void onDeactivate() override { add("deactivate"); }
    // Logs the arguments next to what the getters return at that moment. An entry such as "resize
    // 320 200 size 320 200" thus shows that the new size was stored before the callback was made.
    void onResize(int width, int height) override
    {
        add("resize " + std::to_string(width) + " " + std::to_string(height) + " size "
            + std::to_string(getWidth()) + " " + std::to_string(getHeight()));
    }

    // The entries that are not the frame's own update, render and present.
    std::vector<std::string> events() const
    {
        std::vector<std::string> result;
        for (const std::string& entry : log)
            if (!isFrameEntry(entry))
                result.push_back(entry);
        return result;
    }

    // Compares whole entries, so a mouse entry such as "up 11 21 1" is not taken for "update".
    static bool isFrameEntry(const std::string& entry)
    {
        return entry == "update" || entry == "render" || entry == "present";
    }

private:
    void add(const std::string& entry) { log.push_back(entry); }
    static std::string mouse(const char* kind, int x, int y, int button)
    {
        return std::string(kind) + " " + std::to_string(x) + " " + std::to_string(y) + " "
            + std::to_string(button);
    }
};

// Finds the window through the current context, so it needs an open one: call it from a hook
// during run(). With no window SDL gives the id 0, which matches none.
Uint32 windowId()
{
    return SDL_GetWindowID(SDL_GL_GetCurrentWindow());
}

// Takes a copy because SDL_PushEvent wants a non-const pointer; SDL copies the event into its
// queue. It returns 1 when queued, 0 when filtered and a negative number on error. The ASSERT
// leaves only this function, so the calling script goes on after a failure.
void push(SDL_Event event)
{
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// Pushing an event does not change SDL's own keyboard state, so the modifiers reach the renderer
// only through keysym.mod. The state field is derived from the type to keep the two consistent.
SDL_Event keyEvent(Uint32 type, SDL_Keycode key, Uint16 modifiers = KMOD_NONE)
{
    SDL_Event event{};
    event.type = type;
    event.key.windowID = windowId();
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    event.key.keysym.mod = modifiers;
    return event;
}

SDL_Event buttonEvent(Uint32 type, Uint8 button, int x, int y)
{
    SDL_Event event{};
    event.type = type;
    event.button.windowID = windowId();
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    return event;
}

// The event carries the pointer position itself, as no real pointer is moved. The horizontal step
// stays 0 from the initialization; x is the pointer's position, not a scroll amount.
SDL_Event wheelEvent(int y, Uint32 direction, int x, int mouseY)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = windowId();
    event.wheel.y = y;
    event.wheel.direction = direction;
    event.wheel.mouseX = x;
    event.wheel.mouseY = mouseY;
    return event;
}

// For a size change data1 and data2 are the width and height; the focus and close events leave
// them at 0.
SDL_Event windowEvent(Uint8 kind, int data1 = 0, int data2 = 0)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = windowId();
    event.window.event = kind;
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
}

// Names no window, so unlike the other builders it also works without one.
SDL_Event quitEvent()
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

// Turns a log into one string so that a mismatch prints as a difference by lines. The newline
// after each entry keeps {"ab"} distinct from {"a", "b"}.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The code is the number the callback must receive. A 0 does not mean silence: the callback is
// still made, with 0.
struct KeyCase {
    SDL_Keycode key;
    Uint16 modifiers;
    int code;
};

TEST(RendererSDL, TranslatesKeysOnTheirWayToTheCallbacks)
{
    // Shift and Caps Lock cancel each other on letters, so q with both stays 'q', while Caps Lock
    // alone leaves '1' as it is. The keypad depends on Num Lock: 7 gives '7' with it and 278, the
    // code of Home, without it. Shift does not change the arrow or space codes.
    const std::vector<KeyCase> cases = {
        {SDLK_UP, KMOD_NONE, 273},
        {SDLK_DOWN, KMOD_NONE, 274},
        {SDLK_RIGHT, KMOD_NONE, 275},
        {SDLK_LEFT, KMOD_LSHIFT, 276},
        {SDLK_INSERT, KMOD_NONE, 277},
        {SDLK_HOME, KMOD_NONE, 278},
        {SDLK_END, KMOD_NONE, 279},
        {SDLK_PAGEUP, KMOD_NONE, 280},
        {SDLK_PAGEDOWN, KMOD_NONE, 281},
        {SDLK_DELETE, KMOD_NONE, 127},
        {SDLK_ESCAPE, KMOD_NONE, 27},
        {SDLK_RETURN, KMOD_NONE, 13},
        {SDLK_KP_ENTER, KMOD_NONE, 13},
        {SDLK_SPACE, KMOD_LSHIFT, 32},
        {SDLK_BACKSPACE, KMOD_NONE, 8},
        {SDLK_a, KMOD_NONE, 'a'},
        {SDLK_a, KMOD_LSHIFT, 'A'},
        {SDLK_z, KMOD_RSHIFT, 'Z'},
        {SDLK_q, KMOD_CAPS, 'Q'},
        {SDLK_q, KMOD_CAPS | KMOD_LSHIFT, 'q'},
        {SDLK_1, KMOD_NONE, '1'},
        {SDLK_1, KMOD_LSHIFT, '!'},
        {SDLK_1, KMOD_CAPS, '1'},
        {SDLK_SLASH, KMOD_RSHIFT, '?'},
        {SDLK_QUOTE, KMOD_LSHIFT, '"'},
        {SDLK_KP_7, KMOD_NUM, '7'},
        {SDLK_KP_7, KMOD_NONE, 278},
        {SDLK_KP_PERIOD, KMOD_NONE, 127},
        {SDLK_KP_5, KMOD_NONE, 0},
        {0xE9, KMOD_LSHIFT, 0xC9},
        {SDLK_LSHIFT, KMOD_LSHIFT, 0},
        {SDLK_LCTRL, KMOD_LCTRL, 0},
        {SDLK_LALT, KMOD_LALT, 0},
        {SDLK_F1, KMOD_NONE, 0},
        {SDLK_CAPSLOCK, KMOD_NONE, 0},
    };

    Recorder app;
    // Everything is queued before the loop takes its first event, and the quit comes last so that
    // run() returns. Capturing by reference holds because the script runs only inside run().
    app.script = [&](Recorder&) {
        for (const KeyCase& c : cases)
            push(keyEvent(SDL_KEYDOWN, c.key, c.modifiers));
        // A key up goes through the same translation.
        push(keyEvent(SDL_KEYUP, SDLK_ESCAPE));
        // Shift applies to a release as well: b becomes 'B', which is 66.
        push(keyEvent(SDL_KEYUP, SDLK_b, KMOD_LSHIFT));
        push(quitEvent());
    };
    app.run();

    std::vector<std::string> expected;
    for (const KeyCase& c : cases)
        expected.push_back("keydown " + std::to_string(c.code));
    expected.push_back("keyup 27");
    expected.push_back("keyup 66");
    std::vector<std::string> keys;
    // rfind with position 0 tests for a prefix. It keeps keydown and keyup entries and drops init,
    // resize and whatever focus entries the window itself causes.
    for (const std::string& entry : app.events())
        if (entry.rfind("key", 0) == 0)
            keys.push_back(entry);
    EXPECT_EQ(joined(keys), joined(expected));
}

TEST(RendererSDL, NumbersMouseButtonsAndTheWheel)
{
    struct MouseCase {
        SDL_Event event;
        const char* record; // nullptr: no callback
    };
    Recorder app;
    // Holds pointers to string literals, which outlive the case table that is local to the script.
    std::vector<const char*> expected;
    app.script = [&](Recorder&) {
        // Built inside the script because the event builders need the open window's id. The last
        // number in a record is the renderer's own numbering: right is 2 and middle 3, the reverse
        // of SDL's. Wheel steps become 4 toward the user and 5 away, once per event whatever the
        // step, so a step of 2 gives one press.
        const std::vector<MouseCase> cases = {
            {buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20), "down 10 20 1"},
            {buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 11, 21), "up 11 21 1"},
            {buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 6), "down 5 6 2"},
            {buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 5, 6), "up 5 6 2"},
            {buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 7, 8), "down 7 8 3"},
            {buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 7, 8), "up 7 8 3"},
            {buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 1), nullptr},
            {buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_X2, 1, 1), nullptr},
            // Toward the user is a negative step; a flipped device reports the
            // other sign for the same turn. The wheel only presses.
            {wheelEvent(-1, SDL_MOUSEWHEEL_NORMAL, 30, 40), "down 30 40 4"},
            {wheelEvent(2, SDL_MOUSEWHEEL_NORMAL, 31, 41), "down 31 41 5"},
            {wheelEvent(1, SDL_MOUSEWHEEL_FLIPPED, 32, 42), "down 32 42 4"},
            {wheelEvent(0, SDL_MOUSEWHEEL_NORMAL, 33, 43), nullptr},
        };
        // The position lies left of the window; the callback must get the negative number
        // unchanged, neither clamped nor wrapped.
        SDL_Event move{};
        move.type = SDL_MOUSEMOTION;
        move.motion.windowID = windowId();
        move.motion.x = -3;
        move.motion.y = 300;
        push(move);
        expected.push_back("move -3 300");
        for (const MouseCase& c : cases) {
            push(c.event);
            // A null record adds nothing to the expectation, so a callback made for such an event
            // would show up as an extra line and fail the comparison.
            if (c.record)
                expected.push_back(c.record);
        }
        push(quitEvent());
    };
    app.run();

    std::vector<std::string> mouse;
    // The prefix "up" would also match "update", but events() has already taken the frame entries
    // out.
    for (const std::string& entry : app.events())
        if (entry.rfind("down", 0) == 0 || entry.rfind("up", 0) == 0 || entry.rfind("move", 0) == 0)
            mouse.push_back(entry);
    EXPECT_EQ(joined(mouse), joined(std::vector<std::string>(expected.begin(), expected.end())));
}

TEST(RendererSDL, CallsBackInOrderOneEventPerPass)
{
    Recorder app;
    app.script = [](Recorder&) {
        push(keyEvent(SDL_KEYDOWN, SDLK_x));
        push(keyEvent(SDL_KEYUP, SDLK_x));
        // Only the event says 320 by 200; the window is not really resized. The expected entry
        // shows that the renderer takes its size from the event's data.
        push(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 320, 200));
        push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
        push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
        push(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 2));
        push(windowEvent(SDL_WINDOWEVENT_CLOSE));
        // Never reached: the close ends the loop at the next poll.
        push(keyEvent(SDL_KEYDOWN, SDLK_y));
    };
    app.run();

    // The first resize reports the opening size and comes before any queued event. The key code
    // 120 is 'x', and no 121 may appear, since the 'y' waits behind the close.
    const std::vector<std::string> expected = {
        "init",
        "resize 640 480 size 640 480",
        "keydown 120",
        "keyup 120",
        "resize 320 200 size 320 200",
        "deactivate",
        "activate",
        "down 1 2 1",
        "shutdown",
    };
    ASSERT_EQ(joined(app.events()), joined(expected)) << joined(app.log);
    // The comparison above ignores frame entries, so the positions in the full log are checked
    // separately: nothing may come between init and the first resize, or after the shutdown.
    ASSERT_GE(app.log.size(), 2u);
    EXPECT_EQ(app.log[0], "init");
    EXPECT_EQ(app.log[1], "resize 640 480 size 640 480");
    EXPECT_EQ(app.log.back(), "shutdown");
    // Each handled event is followed by one whole pass: update, render,
    // present, before the next event is taken.
    for (std::size_t i = 2; i + 1 < app.log.size(); ++i) {
        // The loop starts behind init and the first resize and stops before the final shutdown,
        // which no pass follows. For an event at i the entries i + 1 to i + 3 must be its pass.
        if (Recorder::isFrameEntry(app.log[i]))
            continue;
        // Fatal, because the three reads below would otherwise run past the end of the log.
        ASSERT_LT(i + 3, app.log.size()) << joined(app.log);
        EXPECT_EQ(app.log[i + 1], "update") << i << "\n" << joined(app.log);
        EXPECT_EQ(app.log[i + 2], "render") << i;
        EXPECT_EQ(app.log[i + 3], "present") << i;
    }
}

// Long work inside a callback handles the waiting messages itself: input
// reaches the callbacks, a close is only noted and ends the handling, and
// the window stays until the application asks for the close.
TEST(RendererSDL, WaitingMessagesHoldACloseForTheCaller)
{
    // One way to ask for a close, with the entries that the way itself leaves in the log.
    struct Case {
        const char* name;
        // A function rather than a finished event: the table is built before the window exists,
        // and the window's id can be read only once the script runs.
        std::function<SDL_Event()> close;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {"the window's close", [] { return windowEvent(SDL_WINDOWEVENT_CLOSE); }, {}},
        {"the quit event", quitEvent, {}},
        {"a callback's request", [] { return keyEvent(SDL_KEYUP, SDLK_ESCAPE); }, {"keyup 27"}},
    };
    for (const Case& c : cases) {
        Recorder app;
        // Only the third case sends Escape, whose code is 27; for the other two this hook does
        // nothing.
        app.atKeyUp = [](Recorder& self, int key) {
            if (key == 27)
                self.requestClose();
        };
        // Each flag starts at the value its expectation rejects, so a script that stopped early
        // could not pass.
        bool held = false;
        bool open = false;
        bool heldAgain = true;
        app.script = [&](Recorder& self) {
            push(keyEvent(SDL_KEYDOWN, SDLK_x));
            push(c.close());
            push(keyEvent(SDL_KEYDOWN, SDLK_y));
            // Takes the 'x' and then the close, and returns true with the 'y' still queued. The
            // second call delivers the 'y' and returns false: a close is reported once, to the
            // call that met it.
            held = self.processWaitingMessages();
            open = SDL_GL_GetCurrentContext() != nullptr;
            heldAgain = self.processWaitingMessages();
            // The close was only noted for the caller, so the script has to make it for run() to
            // end.
            self.requestClose();
        };
        app.run();

        EXPECT_TRUE(held) << c.name;
        EXPECT_TRUE(open) << c.name << ": the close ran at once";
        EXPECT_FALSE(heldAgain) << c.name;
        // The window's own events (focus, pointer) may come between.
        std::vector<std::string> logged;
        std::copy_if(app.log.begin(), app.log.end(), std::back_inserter(logged), [](const std::string& entry) {
            return entry == "init" || entry == "shutdown" || entry.rfind("key", 0) == 0;
        });
        // 120 is 'x' and 121 is 'y'. The entries between them are those of the close itself,
        // "keyup 27" for the callback's request and none for the others.
        std::vector<std::string> expected{"init", "keydown 120"};
        expected.insert(expected.end(), c.logged.begin(), c.logged.end());
        expected.push_back("keydown 121");
        expected.push_back("shutdown");
        EXPECT_EQ(joined(logged), joined(expected)) << c.name;
    }
}

TEST(RendererSDL, RequestCloseInsideUpdateEndsThePass)
{
    Recorder app;
    bool contextGone = false;
    app.atUpdate = [&](Recorder& self) {
        // Two whole passes run first, so the close comes in the middle of a loop already under
        // way.
        if (self.updates != 3)
            return;
        self.requestClose();
        // Read directly after the request: during a pass the close is carried out inside the call,
        // not at the end of the pass.
        contextGone = SDL_GL_GetCurrentContext() == nullptr;
        // A second request finds no window.
        self.requestClose();
    };
    app.run();

    EXPECT_TRUE(contextGone);
    EXPECT_EQ(app.updates, 3);
    ASSERT_GE(app.log.size(), 2u);
    // No render or present may follow the update that closed the window, as there is no context
    // left to draw with.
    EXPECT_EQ(app.log[app.log.size() - 2], "update");
    EXPECT_EQ(app.log.back(), "shutdown");
    EXPECT_EQ(std::count(app.log.begin(), app.log.end(), "shutdown"), 1);
    // The time stays readable after the window is gone.
    EXPECT_GT(app.getTime(), 0.0);
}

// An application may route every way out through one helper that asks for
// the close, its own clean-up included: the close already under way must
// keep the context until that clean-up has returned.
TEST(RendererSDL, RequestCloseInsideShutdownKeepsTheContextForIt)
{
    Recorder app;
    bool contextKept = false;
    app.atUpdate = [](Recorder& self) { self.requestClose(); };
    app.atShutdown = [&](Recorder& self) {
        // A nested request, made while onShutdown is still running. It must return without
        // destroying the context and without calling onShutdown again.
        self.requestClose();
        contextKept = SDL_GL_GetCurrentContext() != nullptr;
    };
    app.run();

    EXPECT_TRUE(contextKept);
    // Compares the full log, frame entries included, so a render after the close or a second
    // shutdown would fail here.
    EXPECT_EQ(joined(app.log), joined({"init", "resize 640 480 size 640 480", "update", "shutdown"}));
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

// A failing clean-up must not leave a full-screen window and its context
// behind: the exception passes on only after both are gone, and a later close
// finds nothing to do.
TEST(RendererSDL, AShutdownThatThrowsStillClosesTheWindow)
{
    Recorder app;
    app.atUpdate = [](Recorder& self) { self.requestClose(); };
    app.atShutdown = [](Recorder&) { throw std::runtime_error("clean-up failed"); };
    try {
        app.run();
        // Reached only if run() swallowed the exception; FAIL then leaves the test.
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "clean-up failed");
    }
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    // With the window already gone, this must not call onShutdown a second time; the count below
    // stays at 1.
    app.requestClose();
    EXPECT_EQ(std::count(app.log.begin(), app.log.end(), "shutdown"), 1);

    // The failed close is over: the next run of the application closes as ever.
    app.log.clear();
    // Empties the hook, so that onShutdown skips it in the second run.
    app.atShutdown = nullptr;
    // A counter of its own, since the recorder's update count carries on from the first run.
    int passes = 0;
    app.atUpdate = [&](Recorder& self) {
        // Keeps a failure from hanging the test: if the request were ignored, the loop would go
        // on, and the second pass throws to end it.
        if (++passes > 1)
            throw std::runtime_error("the close was not made");
        self.requestClose();
    };
    EXPECT_NO_THROW(app.run());
    EXPECT_EQ(joined(app.log), joined({"init", "resize 640 480 size 640 480", "update", "shutdown"}));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

// An application that closes its window in its own set-up and then fails:
// the close has answered the start with its clean-up, and the failure's
// close finds nothing more to clean up.
TEST(RendererSDL, AnInitThatClosesAndThenThrowsShutsDownOnce)
{
    Recorder app;
    app.script = [](Recorder& self) {
        self.requestClose();
        throw std::runtime_error("set-up failed");
    };
    try {
        app.run();
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "set-up failed");
    }
    // No resize entry appears: the close inside onInit comes before the first size report, and the
    // exception adds no second shutdown.
    EXPECT_EQ(joined(app.log), joined({"init", "shutdown"}));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST(RendererSDL, EventDrivenRendersAfterEachEventWithoutTheTimer)
{
    Recorder app;
    // Set before run(), so the whole loop works in this mode.
    app.setEventDriven(true);
    std::vector<double> times;
    app.atRender = [&](Recorder& self) {
        // Both clocks are sampled at each render. They must be exactly 0, because in this mode the
        // timer is not advanced.
        times.push_back(self.getTime());
        times.push_back(self.getFrameTime());
    };
    app.script = [](Recorder&) {
        push(keyEvent(SDL_KEYDOWN, SDLK_m));
        push(keyEvent(SDL_KEYUP, SDLK_m));
        push(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 4, 4));
        push(quitEvent());
    };
    app.run();

    EXPECT_EQ(app.updates, 0);
    // Key code 109 is 'm', and SDL's right button arrives as 2.
    EXPECT_EQ(joined(app.events()), joined({"init", "resize 640 480 size 640 480", "keydown 109", "keyup 109",
                                            "down 4 4 2", "shutdown"}));
    for (std::size_t i = 0; i + 1 < app.log.size(); ++i) {
        // Unlike the pass check for the timed loop, this one includes the first resize: it too
        // must be followed by a render and a present, with no update before them.
        if (Recorder::isFrameEntry(app.log[i]) || app.log[i] == "init")
            continue;
        ASSERT_LT(i + 2, app.log.size());
        EXPECT_EQ(app.log[i + 1], "render") << joined(app.log);
        EXPECT_EQ(app.log[i + 2], "present");
    }
    // Without this, the loop below would pass even if nothing had been rendered.
    ASSERT_FALSE(times.empty());
    for (double t : times)
        EXPECT_EQ(t, 0.0);
}

}

namespace {

// The settings asked for, followed by what must come of them: fullScreenObtained and multisampled
// describe the result and may differ from the request.
struct WindowCase {
    const char* name;
    int samples;
    bool fullScreen;
    int width;
    int height;
    bool fullScreenObtained;
    bool multisampled;
    // Over the four channels; 0 asks for none.
    int accumBits = 0;
};

// GoogleTest finds this overload by the argument's type and uses it to name the failing case;
// otherwise it would print the raw bytes of the struct.
void PrintTo(const WindowCase& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "samples", c.samples, "full screen", c.fullScreen, "width", c.width,
                          "height", c.height, "accumulation bits", c.accumBits);
}

// A copy of the OpenGL state taken during a render, so it can be checked after the context is
// gone. The initial values of the flags and the pixel fail the expectations, so a render that
// never ran cannot pass.
struct WindowState {
    bool compatibility = false;
    bool extensionsLoaded = false;
    std::array<GLubyte, 4> pixel{};
    bool multisampleEnabled = false;
    GLint samples = 0;
    GLint maxTextureUnits = 0;
    std::array<GLint, 4> viewport{};
    int drawableWidth = 0;
    int drawableHeight = 0;
    std::array<GLint, 4> accumBits{};
};

// Needs a current context with the extension functions loaded. It clears the back buffer and
// changes the clear colour, read buffer and pack alignment without restoring them, so call it only
// when the window is about to close.
WindowState readWindowState()
{
    WindowState state;
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    state.compatibility = (profile & GL_CONTEXT_CORE_PROFILE_BIT) == 0;
    // A context that does not know the profile query raises an error and leaves the value at 0,
    // which counts as compatibility. This call clears that error.
    glGetError();
    // The function pointer stays null until GLEW has loaded it, so this shows that the renderer
    // did so before the first render.
    state.extensionsLoaded = glActiveTextureARB != nullptr && GLEW_VERSION_1_3;
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The clear went to the back buffer, which has not been presented yet, so the pixel has to be
    // read from there.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, state.pixel.data());
    state.multisampleEnabled = glIsEnabled(GL_MULTISAMPLE) == GL_TRUE;
    glGetIntegerv(GL_SAMPLES, &state.samples);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &state.maxTextureUnits);
    glGetIntegerv(GL_VIEWPORT, state.viewport.data());
    SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &state.drawableWidth, &state.drawableHeight);
    // The accumulation depth is reported per channel, while the setting gives the sum of the four.
    const GLenum accum[4] = {GL_ACCUM_RED_BITS, GL_ACCUM_GREEN_BITS, GL_ACCUM_BLUE_BITS, GL_ACCUM_ALPHA_BITS};
    for (std::size_t i = 0; i < 4; ++i)
        glGetIntegerv(accum[i], &state.accumBits[i]);
    return state;
}

class RendererSDLWindow : public testing::TestWithParam<WindowCase> {};

TEST_P(RendererSDLWindow, OpensARealCompatibilityContext)
{
    const WindowCase& c = GetParam();
    Recorder app;
    Rend::WindowSettings settings;
    settings.samples = c.samples;
    settings.fullScreen = c.fullScreen;
    settings.width = c.width;
    settings.height = c.height;
    settings.accumBits = c.accumBits;
    // Has to come before run(), which opens the window with these settings.
    app.setWindowSettings(settings);
    WindowState state;
    app.atRender = [&](Recorder& self) {
        // Read before the close, which destroys the context; OpenGL calls after it would have
        // nothing to work on.
        state = readWindowState();
        self.requestClose();
    };
    app.run();

    EXPECT_TRUE(state.compatibility);
    EXPECT_TRUE(state.extensionsLoaded);
    // The clear colour in bytes: 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153. The
    // tolerance of 1 allows for rounding in the driver.
    EXPECT_NEAR(state.pixel[0], 51, 1);
    EXPECT_NEAR(state.pixel[1], 102, 1);
    EXPECT_NEAR(state.pixel[2], 153, 1);
    // The renderer reports no more than 8 units, even where the driver offers more.
    EXPECT_EQ(app.getTextureUnitCount(), std::min(state.maxTextureUnits, 8));
    // After the run the settings hold what was obtained, not what was asked for: full screen at
    // 123 by 77, a mode the display lacks, comes back as a window of that size.
    EXPECT_EQ(app.getWindowSettings().fullScreen, c.fullScreenObtained);
    EXPECT_EQ(app.getWidth(), c.width);
    EXPECT_EQ(app.getHeight(), c.height);
    EXPECT_EQ(app.getWidth(), state.drawableWidth);
    EXPECT_EQ(app.getHeight(), state.drawableHeight);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(state.viewport, (std::array<GLint, 4>{0, 0, c.width, c.height}));
    if (c.multisampled) {
        // What the visual gives, which the search reaches from 16 down.
        EXPECT_GT(state.samples, 1);
        EXPECT_EQ(app.getWindowSettings().samples, state.samples);
        EXPECT_TRUE(state.multisampleEnabled);
    } else {
        // No sample buffers (GL_MULTISAMPLE is on by default, and left alone).
        EXPECT_EQ(state.samples, 0);
        // OpenGL counts 0 samples where there are no sample buffers, while the settings call the
        // same thing 1.
        EXPECT_EQ(app.getWindowSettings().samples, 1);
    }
    // A visual gives at least the bits asked for, and may give more.
    const char* const accumChannels[4] = {"red", "green", "blue", "alpha"};
    // The 64 bits of one case are 16 a channel and the 32 of another are 8, which the 16 that the
    // display gives also satisfies. Cases that ask for none compare with 0 and pass.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_GE(state.accumBits[i], c.accumBits / 4) << "accumulation " << accumChannels[i];
    EXPECT_EQ(app.log.back(), "shutdown");
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

// The lambda at the end makes each case's name part of the test's name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Setups, RendererSDLWindow,
    testing::Values(
        WindowCase{"SingleSample", 1, false, 640, 480, false, false},
        WindowCase{"TwoSamples", 2, false, 320, 240, false, true},
        WindowCase{"FullScreenExactMode", 1, true, 1024, 768, true, false},
        WindowCase{"FullScreenWithoutTheMode", 1, true, 123, 77, false, false},
        // The display's visuals have accumulation buffers of 16 bits a channel
        // or none: 8 asked for get the 16.
        WindowCase{"AccumulationBuffer", 1, false, 64, 48, false, false, 64},
        WindowCase{"AccumulationBufferOfFewerBits", 1, false, 64, 48, false, false, 32}),
    [](const testing::TestParamInfo<WindowCase>& param) { return std::string(param.param.name); });

TEST(RendererSDL, SetUpFailureRaisesWithoutCallingTheApplication)
{
    Recorder app;
    Rend::WindowSettings settings;
    // A depth no visual offers, so the set-up fails while choosing the pixel format, before a
    // context exists.
    settings.depthBits = 64;
    app.setWindowSettings(settings);
    try {
        app.run();
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to choose pixel format");
    }
    // Neither init nor shutdown may be logged: an application that was never started has nothing
    // to clean up.
    EXPECT_TRUE(app.log.empty()) << joined(app.log);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    // Nothing of the failed window is left to the next one.
    Recorder next;
    // A second application with default settings goes through its whole life in the same process,
    // which would fail if the first had left SDL or a window half set up.
    next.atUpdate = [](Recorder& self) { self.requestClose(); };
    next.run();
    EXPECT_EQ(joined(next.log), joined({"init", "resize 640 480 size 640 480", "update", "shutdown"}));
}

}
