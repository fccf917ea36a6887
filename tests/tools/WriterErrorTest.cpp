#include "TestSupport.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace {

struct ErrorCase {
    std::string name;
    std::string description;
    int line;
    std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string deepTrack(int levels)
{
    std::string text = "track 0 1\n";
    for (int level = 1; level < levels; ++level)
        text += std::string(static_cast<std::size_t>(level), ' ') + "Sequence s 0 1\n";
    return text;
}

// A line under a node of the test effect, at line 3.
std::string probe(const std::string& line)
{
    return "track 0 4\n    ProbeEffect p 0 1\n        " + line + "\n";
}

const ErrorCase kCases[] = {
    // Lines and tokens.
    {"UnknownSection", "image a.png a.png\n", 1, "expected resource, render or track, found image"},
    {"IndentedFirstLine", "\n  track 0 1\n", 2, "an indented line with no line above it to belong to"},
    {"IndentationOfNoLevel", "track 0 4\n    Sequence a 0 1\n  Sequence b 0 1\n", 3,
     "indentation that matches no line above"},
    {"TabIndentation", "track 0 4\n\tSequence a 0 1\n", 2, "indentation with a tab; indent with spaces"},
    {"StringWithoutClosingQuote", "resource Resource \"a music.ogg\n", 1, "a string without its closing quote"},
    {"StringEndingInABackslash", "resource Resource \"a\\", 1, "a string without its closing quote"},
    {"UnknownEscape", "resource Resource \"a\\qb\" music.ogg\n", 1, "unknown escape \\q in a string"},
    {"ZeroByte", std::string("track 0 1\n    Sequence a") + '\0' + " 0 1\n", 2, "a 0 byte in the text"},
    {"NestedTooDeeply", deepTrack(257), 257, "lines nested deeper than 256 levels"},

    // Resources and properties.
    {"ResourceLineShape", "resource Resource music.ogg\n", 1, "expected resource <class> <name> <file>"},
    {"ResourceWithoutName", "resource Resource \"\" music.ogg\n", 1, "a resource needs a name"},
    {"UnknownResourceClass", "resource Bogus a music.ogg\n", 1, "unknown class \"Bogus\""},
    {"NotAResourceClass", "resource FloatVariable a music.ogg\n", 1, "\"FloatVariable\" is not a resource class"},
    {"MissingFile", "resource Resource a.ogg\t nothere.ogg\n", 1, "missing file \"nothere.ogg\""},
    {"FileIsAFolder", "resource Resource a folder\n", 1, "\"folder\" is not a file"},
    {"ResourceNamedTwice", "resource Resource a music.ogg\n\nresource Resource a a.png\n", 3,
     "resource \"a\" named twice (first at line 1)"},
    {"ResourceNamedAsTheTrack", "resource Resource track.efx music.ogg\ntrack 0 1\n", 2,
     "resource \"track.efx\" named twice (first at line 1)"},
    {"TrackResourceAsAResource", "resource TrackResource t music.ogg\n", 1,
     "unable to write effect resource without a track"},
    {"SceneResourceNamedOtherwise", "resource SceneResource \"my.sg\" music.ogg\n", 1,
     "a scene resource is named \"scenes.sg\""},
    {"SceneFileNotScenes", "resource SceneResource scenes.sg music.ogg\n", 1,
     "file \"music.ogg\": unable to read scene resource"},
    {"UnknownProperty", "resource ImageResource a.png a.png\n    Alais = \"q\"\n", 2,
     "unknown property \"Alais\" of \"ImageResource\""},
    {"PropertyIntegerAsString", "resource ImageResource a.png a.png\n    Format = \"RGBA\"\n", 2,
     "\"Format\" takes an integer"},
    {"PropertyStringAsWord", "resource ImageResource a.png a.png\n    Alias = q\n", 2, "\"Alias\" takes a \"string\""},
    {"PropertyWithoutEquals", "resource ImageResource a.png a.png\n    Format 8\n", 2,
     "expected <property> = <value>"},
    {"PropertySetTwice", "resource ImageResource a.png a.png\n    Format = 8\n    Format = 7\n", 3,
     "\"Format\" set twice (first at line 2)"},
    {"PropertyWithIndentedLines", "resource FontResource f f\n  Height = 8\n    Height = 9\n", 2,
     "a value holds no indented lines"},

    // The track and its nodes.
    {"TrackLineShape", "track 0\n", 1, "expected track <start> <end>"},
    {"SecondTrack", "track 0 1\ntrack 0 2\n", 2, "a second track section (first at line 1)"},
    {"TrackRangeNotNumbers", "track 0 end\n", 1, "start and end are numbers of seconds"},
    {"RangeBackwards", "track 0 4\n    Sequence a 2 1\n", 2, "the range ends before it starts"},
    {"RangeNaN", "track 0 4\n    Sequence a nan 1\n", 2, "start and end are numbers of seconds"},
    {"NodeLineShape", "track 0 4\n    Sequence a 0\n", 2,
     "expected <class> <name> <start> <end>, or <variable> = <value>"},
    {"UnknownNodeClass", "track 0 4\n    Bogus a 0 1\n", 2, "unknown class \"Bogus\""},
    {"NotANodeClass", "track 0 4\n    Resource a 0 1\n", 2, "\"Resource\" is not an effect node class"},
    {"UnknownVariable", "track 0 4\n    Sequence a 0 1\n        Alpha = 1\n", 3,
     "unknown variable \"Alpha\" of \"Sequence\""},
    {"VariableOfTheTrack", "track 0 4\n    Tempo = 120\n", 2, "unknown variable \"Tempo\" of \"Track\""},
    {"VariableSetTwice", "track 0 4\n    BPM = 120\n    BPM = 130\n", 3, "\"BPM\" set twice (first at line 2)"},
    {"VariableWithIndentedLines", "track 0 4\n    BPM = 120\n        Sequence a 0 1\n", 2,
     "a value holds no indented lines"},

    // Values of the wrong kind.
    {"NumberAsString", probe("Alpha = \"1\""), 3, "\"Alpha\" takes a number or keys"},
    {"NumberNotFinite", probe("Alpha = inf"), 3, "\"Alpha\" takes a number or keys"},
    {"NumberTwice", probe("Alpha = 1 2"), 3, "\"Alpha\" takes a number or keys"},
    {"NumberMissing", probe("Alpha ="), 3, "\"Alpha\" takes a number or keys"},
    {"IntegerWithFraction", "track 0 4\n    BPM = 1.5\n", 2, "\"BPM\" takes an integer"},
    {"IntegerOutOfRange", "track 0 4\n    BPM = 3000000000\n", 2, "\"BPM\" takes an integer"},
    {"IntegerKeys", "track 0 4\n    BPM = keys 0: 1\n", 2, "\"BPM\" takes an integer"},
    {"StringAsWord", probe("Text = hello"), 3, "\"Text\" takes a \"string\""},
    {"VectorTooShort", probe("Color = 1 0 0"), 3, "\"Color\" takes 4 numbers or keys"},
    {"VectorTooLong", probe("Offset = 1 0 0"), 3, "\"Offset\" takes 2 numbers or keys"},
    {"VectorNotNumbers", probe("Axis = 0 x 0"), 3, "\"Axis\" takes 3 numbers or keys"},
    {"UnknownItem", probe("DrawMode = blend"), 3, "\"DrawMode\" has no item \"blend\""},
    {"ItemByValue", probe("Mode = 5"), 3, "\"Mode\" has no item \"5\""},
    {"ItemTwice", probe("Mode = first first"), 3, "\"Mode\" takes the name of one of its items"},
    {"KeysWithoutColon", probe("Alpha = keys 0 1"), 3, "keys of \"Alpha\" are <time>: <number> separated by commas"},
    {"KeysNone", probe("Alpha = keys"), 3, "keys of \"Alpha\" are <time>: <number> separated by commas"},
    {"KeysTrailingComma", probe("Alpha = keys 0: 1,"), 3, "keys of \"Alpha\" are <time>: <number> separated by commas"},
    {"KeysWithoutComma", probe("Alpha = keys 0: 1 1: 2"), 3,
     "keys of \"Alpha\" are <time>: <number> separated by commas"},
    {"VectorKeysTooShort", probe("Color = keys 0: 1 0 0, 1: 1 1 1 1"), 3,
     "keys of \"Color\" are <time>: <4 numbers> separated by commas"},
    {"KeysGoBack", probe("Alpha = keys 1: 0, 0.5: 1"), 3, "key times of \"Alpha\" go back at 0.5"},

    // The render configuration.
    {"RenderWithArguments", "render now\n", 1, "expected render alone on its line"},
    {"SecondRender", "render\nrender\n", 2, "a second render section (first at line 1)"},
    {"RenderUnknownLine", "render\n    sampler s\n", 2, "expected texture, internal or target, found sampler"},
    {"RenderTextureShape", "render\n    texture\n", 2, "expected texture <image name>"},
    {"RenderTargetShape", "render\n    target t 64\n", 2, "expected target <name> <width> <height>"},
    {"RenderSizeZero", "render\n    internal t 0 64\n", 2, "width and height are integers from 1 to 16384"},
    {"RenderSizeTooLarge", "render\n    target t 64 16385\n", 2, "width and height are integers from 1 to 16384"},
    {"RenderTextureNamedTwice", "render\n    target t 64 64\n    internal t 8 8\n", 3,
     "texture \"t\" named twice (first at line 2)"},
    {"RenderTextureWithoutImage", "resource Resource a.png a.png\nrender\n    texture a.png\n", 3,
     "no image resource \"a.png\" for the texture"},
    // The image of a texture is decoded: a.png holds no picture.
    {"RenderImageThatDoesNotDecode",
     "resource ImageResource a.png a.png\n    Alias = \"quad\"\nrender\n    internal copy 256 256\n    texture quad\n",
     5, "image resource \"a.png\" makes no image"},
    {"RenderImageThatThrows",
     "resource ImageResource a.dds a.dds\nrender\n    texture a.dds\n", 3,
     "image resource \"a.dds\" makes no image: This is not an DDS file."},
};

class WriterError : public WriterTest::Fixture, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(WriterError, IsReportedAtItsLineAndWritesNothing)
{
    writeFile("a.png", "no picture");
    writeFile("a.dds", "no picture either");
    writeFile("music.ogg", "music");
    writeFile("f", "font");
    std::filesystem::create_directories(file("folder"));
    const ErrorCase& c = GetParam();
    EXPECT_EQ(write(c.description), 1);
    EXPECT_EQ(m_messages, reported(c.line, c.message));
    EXPECT_FALSE(std::filesystem::exists(output()));
}

INSTANTIATE_TEST_SUITE_P(Table, WriterError, ::testing::ValuesIn(kCases), TestSupport::CaseName());

class WriterErrors : public WriterTest::Fixture {};

TEST_F(WriterErrors, AreAllReportedInLineOrder)
{
    writeFile("music.ogg", "music");
    EXPECT_EQ(write("track 0 4\n"
                    "    Sequence a 0 1\n"
                    "        Bogus b 0 1\n"
                    "            Alpha = 1\n"
                    "        Sequence c 0 \"1\"\n"
                    "    BPM = x\n"
                    "resource Resource a \"open\n"
                    "    Height = 1\n"
                    "resource Resource b music.ogg\n"
                    "    Height = 1\n"),
              1);
    // The lines under a node that cannot be made are not looked at, nor those
    // under a line that cannot be read.
    EXPECT_EQ(m_messages, reported(3, "unknown class \"Bogus\"") +
                              reported(5, "start and end are numbers of seconds") +
                              reported(6, "\"BPM\" takes an integer") +
                              reported(7, "a string without its closing quote") +
                              reported(10, "unknown property \"Height\" of \"Resource\""));
}

TEST_F(WriterErrors, StopAfterFiftyWithANote)
{
    std::string text = "track 0 4\n";
    for (int i = 0; i < 80; ++i)
        text += "    Bogus b 0 1\n";
    EXPECT_EQ(write(text), 1);
    std::string expected;
    for (int line = 2; line < 52; ++line)
        expected += reported(line, "unknown class \"Bogus\"");
    expected += description().string() + ": more problems left out\n";
    EXPECT_EQ(m_messages, expected);
}

}
