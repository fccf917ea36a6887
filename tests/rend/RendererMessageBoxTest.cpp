#include "TestSupport.h"
#include "rend/ApplicationAdapter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

class Application : public Rend::ApplicationAdapter {
public:
    void onUpdate(float) override {}
};

// Without a display no box can be shown; the message must still reach the
// user through standard error.
TEST(RendererMessageBox, WritesCaptionAndTextToStandardErrorWithoutADisplay)
{
    const TestSupport::ScopedEnv noDisplay("DISPLAY");
    const TestSupport::ScopedEnv noWayland("WAYLAND_DISPLAY");
    Application app;
    testing::internal::CaptureStderr();
    const int result = app.messageBox("unable to read scene resource", "std::runtime_error", SDL_MESSAGEBOX_ERROR);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(written, "std::runtime_error: unable to read scene resource\n");
}

// What reached SDL's box call, in place of the box.
struct ShownBox {
    std::uint32_t flags = 0;
    std::string caption;
    std::string text;
    int calls = 0;
};
ShownBox s_shownBox;

int recordBox(std::uint32_t flags, const char* caption, const char* text, SDL_Window*)
{
    s_shownBox.flags = flags;
    s_shownBox.caption = caption;
    s_shownBox.text = text;
    ++s_shownBox.calls;
    return 0;
}

class RendererMessageBoxShown : public testing::Test {
protected:
    void SetUp() override
    {
        s_shownBox = ShownBox();
        Rend::RendererSDL::setShowMessageBox(&recordBox);
    }
    void TearDown() override { Rend::RendererSDL::setShowMessageBox(nullptr); }

    struct BoxCase {
        const char* kind;
        std::string text;
        // On standard error, under the caption "c".
        std::string written;
        std::string boxed;
    };

    void expectShown(const BoxCase& c)
    {
        s_shownBox = ShownBox();
        testing::internal::CaptureStderr();
        EXPECT_EQ(m_app.messageBox(c.text, "c", SDL_MESSAGEBOX_ERROR), 1) << c.kind;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.written) << c.kind;
        EXPECT_EQ(s_shownBox.calls, 1) << c.kind;
        EXPECT_EQ(s_shownBox.flags, static_cast<std::uint32_t>(SDL_MESSAGEBOX_ERROR)) << c.kind;
        EXPECT_EQ(s_shownBox.caption, "c") << c.kind;
        EXPECT_EQ(s_shownBox.text, c.boxed) << c.kind;
    }

    Application m_app;
};

// A driver's log of count lines, each naming its line, a tab before each.
std::string driversLog(int count)
{
    std::string log;
    for (int line = 1; line <= count; ++line)
        log += "\t0:" + std::to_string(line) + "(5): error: `v" + std::to_string(line) + "' undeclared\n";
    return log;
}

// The same lines as the box shows them, a tab as four spaces.
std::string boxedLines(int count)
{
    std::string lines;
    for (int line = 1; line <= count; ++line)
        lines += (line > 1 ? "\n" : "") + std::string("    0:") + std::to_string(line) + "(5): error: `v" +
                 std::to_string(line) + "' undeclared";
    return lines;
}

// The same lines on standard error under the caption "c", each later one
// indented.
std::string writtenLines(int count)
{
    std::string lines = "c: ";
    for (int line = 1; line <= count; ++line)
        lines += (line > 1 ? "\n    " : "") + std::string("\t0:") + std::to_string(line) + "(5): error: `v" +
                 std::to_string(line) + "' undeclared";
    return lines + "\n";
}

// A driver's log keeps its lines in the box and on standard error, where
// each later line is indented; every other control byte shows escaped. The
// box holds at most 30 lines of it, so that its button stays on a 768-line
// screen, and then a line that points to standard error, which keeps all.
TEST_F(RendererMessageBoxShown, ShowsTheLinesOfTheTextAndEscapesTheRest)
{
    const BoxCase cases[] = {
        {"a driver's log", "GLSL LOG:\nName: a.glsl\n\nFragment Shader:\n\t0:4(2): error\n",
         "c: GLSL LOG:\n    Name: a.glsl\n    \n    Fragment Shader:\n    \t0:4(2): error\n",
         "GLSL LOG:\nName: a.glsl\n\nFragment Shader:\n    0:4(2): error"},
        {"ESC, BEL, a carriage return and C1", "a\x1b]0;T\x07\r\xc2\x9b\x9b\\", "c: a\\x1B]0;T\\x07\\x0D\\u009B\\x9B\\\\\n",
         "a\\x1B]0;T\\x07\\x0D\\u009B\\x9B\\\\"},
        {"nothing but newlines", "\n\n", "c: \n", ""},
        {"3 lines", driversLog(3), writtenLines(3), boxedLines(3)},
        {"30 lines, as many as the box shows", driversLog(30), writtenLines(30), boxedLines(30)},
        {"31 lines", driversLog(31), writtenLines(31), boxedLines(30) + "\n... 1 more line on standard error"},
        {"50 lines", driversLog(50), writtenLines(50), boxedLines(30) + "\n... 20 more lines on standard error"},
    };
    for (const auto& c : cases)
        expectShown(c);
    // The caption too.
    testing::internal::CaptureStderr();
    m_app.messageBox("text", "a\nb\x1b", SDL_MESSAGEBOX_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "a\\nb\\x1B: text\n");
    EXPECT_EQ(s_shownBox.caption, "a\\nb\\x1B");
}

// count characters cycling through the ten digits: no space to break at.
std::string digits(std::size_t count)
{
    std::string line;
    for (std::size_t i = 0; i < count; ++i)
        line += static_cast<char>('0' + i % 10);
    return line;
}

// count lines of the same text, joined as standard error shows them: each
// later line indented.
std::string written(const std::string& line, int count)
{
    std::string text = "c: " + line;
    for (int i = 1; i < count; ++i)
        text += "\n    " + line;
    return text + "\n";
}

std::string repeated(const std::string& part, int count, const std::string& between)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? between : "") + part;
    return text;
}

// A line longer than the box is wide (counted in characters shown: escapes
// and a tab's four spaces as they show, a UTF-8 character as one) goes on
// over box lines of at most 100 characters, broken at the last space among
// the last 20 that fit, or the one right after them, the run of spaces there
// left out, else at the 100th, or before an escape that would not fit whole.
// The box lines count toward its 30, and the count then names the text's
// lines not shown whole. Standard error keeps every line as it is.
TEST_F(RendererMessageBoxShown, BreaksALineWiderThanTheBoxNearItsEnd)
{
    const auto a = [](std::size_t count) { return std::string(count, 'a'); };
    const auto spaces = [](std::size_t count) { return std::string(count, ' '); };
    const std::string a79(79, 'a'), a80(80, 'a'), a85(85, 'a'), a100(100, 'a');
    const std::string b5(5, 'b'), b20(20, 'b'), b30(30, 'b'), b40(40, 'b');
    // Ten words of nine letters make 99 characters with their spaces.
    const std::string word = "abcdefghi";
    const std::string tenWords = repeated(word, 10, " ");
    const std::string wordy500 = repeated(tenWords, 5, " ");
    const std::string long2047 = digits(2047);
    std::string broken2047;
    for (std::size_t at = 0; at < 2047; at += 100)
        broken2047 += (at ? "\n" : "") + long2047.substr(at, 100);
    const std::string short29 = boxedLines(29);
    // The 29 lines on standard error with the next one to follow.
    const std::string written29 = writtenLines(29).substr(0, writtenLines(29).size() - 1) + "\n    ";
    std::string e101;
    for (int i = 0; i < 101; ++i)
        e101 += "\xc3\xa9";
    const BoxCase cases[] = {
        {"100 characters", a100, "c: " + a100 + "\n", a100},
        {"101 characters", a100 + "a", "c: " + a100 + "a\n", a100 + "\na"},
        {"a space at the 80th of the last 20", a80 + " " + b30, "c: " + a80 + " " + b30 + "\n", a80 + "\n" + b30},
        {"a space among the last 20", a85 + " " + b30, "c: " + a85 + " " + b30 + "\n", a85 + "\n" + b30},
        {"a space before the last 20", a79 + " " + b40, "c: " + a79 + " " + b40 + "\n",
         a79 + " " + b20 + "\n" + b20},
        {"a space right after the 100 that fit", a100 + " " + b5, "c: " + a100 + " " + b5 + "\n", a100 + "\n" + b5},
        {"a space that ends the line", a100 + " ", "c: " + a100 + " \n", a100},
        {"a tab as four", "\t" + std::string(97, 'a'), "c: \t" + std::string(97, 'a') + "\n",
         "    " + std::string(96, 'a') + "\na"},
        {"an escape as it shows", "\x01" + std::string(97, 'a'), "c: \\x01" + std::string(97, 'a') + "\n",
         "\\x01" + std::string(96, 'a') + "\na"},
        {"UTF-8 by its characters", e101, "c: " + e101 + "\n", e101.substr(0, 200) + "\n\xc3\xa9"},
        {"2,047 characters", long2047, "c: " + long2047 + "\n", broken2047},
        {"four lines of 500 at their spaces", repeated(wordy500, 4, "\n"), written(wordy500, 4),
         repeated(tenWords, 20, "\n")},
        {"29 lines and 100 characters", driversLog(29) + a100, written29 + a100 + "\n", short29 + "\n" + a100},
        {"29 lines and 101 characters", driversLog(29) + a100 + "a", written29 + a100 + "a\n",
         short29 + "\n" + a100 + "\n... 1 more line on standard error"},
        // An escape (\x01 of four, \\ of two, \u0085 of six) is not split:
        // one that ends at the 100th fits, one past it starts the next box line.
        {"\\x01 from the 97th to the 100th", a(96) + "\x01" "bbb", "c: " + a(96) + "\\x01bbb\n", a(96) + "\\x01\nbbb"},
        {"\\x01 from the 98th", a(97) + "\x01" "bbb", "c: " + a(97) + "\\x01bbb\n", a(97) + "\n\\x01bbb"},
        {"\\x01 from the 99th", a(98) + "\x01" "bbb", "c: " + a(98) + "\\x01bbb\n", a(98) + "\n\\x01bbb"},
        {"\\x01 from the 100th", a(99) + "\x01" "bbb", "c: " + a(99) + "\\x01bbb\n", a(99) + "\n\\x01bbb"},
        {"\\x01 from the 98th of the second box line", a(197) + "\x01", "c: " + a(197) + "\\x01\n",
         a(100) + "\n" + a(97) + "\n\\x01"},
        {"\\x01 from the 98th after UTF-8", repeated("\xc3\xa9", 97, "") + "\x01",
         "c: " + repeated("\xc3\xa9", 97, "") + "\\x01\n", repeated("\xc3\xa9", 97, "") + "\n\\x01"},
        {"a backslash at the 99th", a(98) + "\\bbb", "c: " + a(98) + "\\\\bbb\n", a(98) + "\\\\\nbbb"},
        {"a backslash at the 100th", a(99) + "\\bbb", "c: " + a(99) + "\\\\bbb\n", a(99) + "\n\\\\bbb"},
        {"a backslash at the 100th that ends the line", a(99) + "\\", "c: " + a(99) + "\\\\\n", a(99) + "\n\\\\"},
        {"C1 from the 95th", a(94) + "\xc2\x85" + "bbb", "c: " + a(94) + "\\u0085bbb\n", a(94) + "\\u0085\nbbb"},
        {"C1 from the 96th", a(95) + "\xc2\x85" + "bbb", "c: " + a(95) + "\\u0085bbb\n", a(95) + "\n\\u0085bbb"},
        {"C1 from the 97th", a(96) + "\xc2\x85" + "bbb", "c: " + a(96) + "\\u0085bbb\n", a(96) + "\n\\u0085bbb"},
        {"C1 from the 98th", a(97) + "\xc2\x85" + "bbb", "c: " + a(97) + "\\u0085bbb\n", a(97) + "\n\\u0085bbb"},
        {"C1 from the 99th", a(98) + "\xc2\x85" + "bbb", "c: " + a(98) + "\\u0085bbb\n", a(98) + "\n\\u0085bbb"},
        {"C1 from the 100th", a(99) + "\xc2\x85" + "bbb", "c: " + a(99) + "\\u0085bbb\n", a(99) + "\n\\u0085bbb"},
        // Every space of a run at a break is left out, on both sides of it.
        {"two spaces that end the line", a100 + spaces(2), "c: " + a100 + spaces(2) + "\n", a100},
        {"two spaces right after the 100", a100 + spaces(2) + b5, "c: " + a100 + spaces(2) + b5 + "\n",
         a100 + "\n" + b5},
        {"several spaces among the last 20", a(90) + spaces(5) + b20, "c: " + a(90) + spaces(5) + b20 + "\n",
         a(90) + "\n" + b20},
        {"several spaces over the 100th", a(95) + spaces(10) + b20, "c: " + a(95) + spaces(10) + b20 + "\n",
         a(95) + "\n" + b20},
        {"spaces from the start to a break", spaces(85) + b30, "c: " + spaces(85) + b30 + "\n", "\n" + b30},
        {"a tab at the break", a(98) + "\t" + b5, "c: " + a(98) + "\t" + b5 + "\n", a(98) + "\n" + b5},
        {"spaces wider than the box", a(50) + spaces(250) + b5, "c: " + a(50) + spaces(250) + b5 + "\n",
         a(50) + "\n" + b5},
        {"29 lines, 100 characters and two spaces", driversLog(29) + a100 + spaces(2),
         written29 + a100 + spaces(2) + "\n", short29 + "\n" + a100},
        {"29 lines and \\x01 from the 97th", driversLog(29) + a(96) + "\x01", written29 + a(96) + "\\x01\n",
         short29 + "\n" + a(96) + "\\x01"},
        {"29 lines and \\x01 from the 100th", driversLog(29) + a(99) + "\x01", written29 + a(99) + "\\x01\n",
         short29 + "\n" + a(99) + "\n... 1 more line on standard error"},
        // 4 lines of 7 box lines each and 2 of the fifth: 6 not whole.
        {"ten lines of 700", repeated(digits(700), 10, "\n"), written(digits(700), 10),
         repeated(repeated(digits(100), 7, "\n"), 4, "\n") + "\n" + digits(100) + "\n" + digits(100) +
             "\n... 6 more lines on standard error"},
    };
    for (const auto& c : cases)
        expectShown(c);
}

}
