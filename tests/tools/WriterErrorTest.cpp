/*
 * Runs small descriptions through the writer and compares what it reports, word for word in most
 * tests, with the expected line, message and exit status. Helper functions assemble descriptions
 * of a fixed shape, so that a table row can state the line its error falls on; a fixture lays out
 * the files that those descriptions name. Scene files are made through the one shared scene
 * library, which has to be emptied again before the next file is made. Further tests cover the
 * order and limit of errors, warnings that still let the package be written, the escaping of
 * control bytes in names and paths, the ranking of similar names, and the printed vocabulary.
 */
#include "lwo/LwoWriter.h"
#include "TestSupport.h"
#include "WriterTestSupport.h"
#include "writer/Nearest.h"
#include "writer/Vocabulary.h"
#include "img/Image.h"
#include "rend/Shader.h"
#include "sg/mesh/Mesh.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Clone.h"
#include "sg/nodes/Group.h"
#include "sg/nodes/Light.h"
#include "sg/nodes/MetaBall.h"
#include "sg/nodes/Model.h"
#include "sg/nodes/Octree.h"
#include "sg/nodes/Terrain.h"
#include "sg/particles/ParticleEmitter.h"
#include "sg/particles/Particles.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// One faulty description with the single report it must give. A row describes exactly one problem,
// because the test compares the complete output with one reported line, so a second error or a
// warning would fail the row as well.
struct ErrorCase {
    // Printed by PrintTo when a row fails. googletest wants the names of parameterized tests
    // unique and made of letters, digits and underscores, so keep new names to that form.
    std::string name;
    // The text handed to the writer as it stands. Where it names files, they have to be among
    // those that NamedFiles writes, unless the row is about a name that finds nothing.
    std::string description;
    // Counted from 1, blank lines included: in IndentedFirstLine the text starts with an empty
    // line, so the error is at 2.
    int line;
    // Without the description's path, the line number and the line end, which reported() puts
    // around it.
    std::string message;
    // The message is how the reported one starts: the rest lists names of
    // the registry, which grows.
    bool start = false;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ErrorCase. Without it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string deepTrack(int levels)
{
    // The track itself is the first level, which is why the loop starts at 1 and not at 0.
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

// A material of the lines, from line 4, beside the image texture "q.png".
std::string material(const std::string& first, const std::string& second = "")
{
    return "resource ImageResource \"q.png\" q.png\nrender\n    material m\n        " + first + "\n" +
           (second.empty() ? "" : "        " + second + "\n") + "    texture q.png\n";
}

// An effect of the class with the line, at line 6, beside the image
// texture "q.png".
std::string effect(const std::string& className, const std::string& line)
{
    return "resource ImageResource \"q.png\" q.png\nrender\n    texture q.png\ntrack 0 1\n    " + className +
           " e 0 1\n        " + line + "\n";
}

// The tail of three messages in the table. It has to be defined above kCases: objects of one
// source file are initialized in the order of their definitions, and the table copies this string
// while it is being built.
const std::string kColorsUsage =
    "colors [ambient <r g b a>] [diffuse <r g b a>] [specular <r g b a>] [emission <r g b a>] "
    "[shininess <0-128>] [face <front|back|both>] [track <none|ambient|diffuse|specular|ambient_diffuse>]";

// A scene whose root holds the node.
Core::Ref<SG::Scene> sceneOf(const std::string& name, const Core::Ref<SG::Node>& node)
{
    // The scene is held by a counted reference from its creation and returned as one, so it
    // outlives this function together with the root and the node below it.
    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName(name);
    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("root");
    // The node goes under a root of its own instead of being the root, so the name a message gives
    // for the node is told apart from "root".
    root->addChild(node);
    scene->setRoot(root);
    return scene;
}

// The scenes, in order, as a scene file.
std::string sceneFileOf(const std::vector<Core::Ref<SG::Scene>>& scenes)
{
    // sceneFile() takes no arguments: the scenes reach it through the shared library, in the order
    // they are added here. The library has to be empty on entry, or scenes of someone else would
    // end up in the file.
    for (const Core::Ref<SG::Scene>& scene : scenes)
        SG::SceneLibrary::instance().add(scene);
    const std::string file = WriterTest::sceneFile();
    // Only after the bytes have been taken. Without this step the scenes would stay in the library
    // and turn up in the next file, and a row that expects one message could get another scene's.
    SG::SceneLibrary::instance().clear();
    return file;
}

// A scene "s" whose root holds the node.
std::string sceneWith(const Core::Ref<SG::Node>& node, const std::string& cameraName = "")
{
    const Core::Ref<SG::Scene> scene = sceneOf("s", node);
    // The camera is handed to the scene but not put under its root. With the name "gone" the scene
    // therefore names a camera that its tree does not hold, which is what SceneCameraMissing
    // reports.
    if (!cameraName.empty()) {
        Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
        camera->setName(cameraName);
        scene->addCamera(0, camera);
    }
    return sceneFileOf({scene});
}

// Works for a class with a default constructor and setName. The result is a counted reference, so
// a node made in the middle of a call lives until that full expression ends, and longer if
// something else keeps a reference.
template <class T>
Core::Ref<T> named(const std::string& name)
{
    Core::Ref<T> node(new T);
    node->setName(name);
    return node;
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
    {"UnknownEscape", "resource Resource \"a\\qb\" music.ogg\n", 1, "unknown escape in a string: \"q\" after a backslash"},
    {"ZeroByte", std::string("track 0 1\n    Sequence a") + '\0' + " 0 1\n", 2, "a 0 byte in the text"},
    {"NestedTooDeeply", deepTrack(257), 257, "lines nested deeper than 256 levels"},

    // Resources and properties.
    {"ResourceLineShape", "resource Resource music.ogg\n", 1, "expected resource <class> <name> <file>"},
    {"ResourceWithoutName", "resource Resource \"\" music.ogg\n", 1, "a resource needs a name"},
    {"UnknownResourceClass", "resource ImageResouce a music.ogg\n", 1,
     "unknown class \"ImageResouce\"; nearest first: \"ImageResource\", ", true},
    {"NotAResourceClass", "resource FloatVariable a music.ogg\n", 1,
     "\"FloatVariable\" is not a resource class; nearest first: \"FontResource\", ", true},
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
    // A scene it names is not answered as well: there are no scenes to look in.
    {"SceneFileNotScenesAndASceneNamed",
     "resource SceneResource scenes.sg music.ogg\ntrack 0 1\n    SceneEffect e 0 1\n        Scene = \"s\"\n", 1,
     "file \"music.ogg\": unable to read scene resource"},
    {"UnknownProperty", "resource ImageResource a.png a.png\n    Alais = \"q\"\n", 2,
     "unknown property \"Alais\" of \"ImageResource\"; nearest first: \"Alias\", \"Type\", \"Format\" "
     "(Writer --list lists them all)"},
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
    {"UnknownNodeClass", "track 0 4\n    ImageEfect a 0 1\n", 2,
     "unknown class \"ImageEfect\"; nearest first: \"ImageEffect\", ", true},
    {"NotANodeClass", "track 0 4\n    Resource a 0 1\n", 2,
     "\"Resource\" is not an effect node class; nearest first: \"Sequence\", ", true},
    {"UnknownVariable", "track 0 4\n    Sequence a 0 1\n        Alpha = 1\n", 3,
     "unknown variable \"Alpha\" of \"Sequence\""},
    {"VariableOfTheTrack", "track 0 4\n    Tempo = 120\n", 2,
     "unknown variable \"Tempo\" of \"Track\"; nearest first: \"BPM\" (Writer --list lists them all)"},
    {"VariableOfAnEffect", probe("Colour = 1 1 1 1"), 3,
     "unknown variable \"Colour\" of \"ProbeEffect\"; nearest first: \"Color\", \"Count\", \"Reload\", \"Alpha\", "
     "\"Mode\" and 4 more (Writer --list lists them all)"},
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
    {"IntegerAsString", "track 0 4\n    BPM = \"120\"\n", 2, "\"BPM\" takes an integer"},
    {"StringAsWord", probe("Text = hello"), 3, "\"Text\" takes a \"string\""},
    {"VectorTooShort", probe("Color = 1 0 0"), 3, "\"Color\" takes 4 numbers or keys"},
    {"VectorTooLong", probe("Offset = 1 0 0"), 3, "\"Offset\" takes 2 numbers or keys"},
    {"VectorNotNumbers", probe("Axis = 0 x 0"), 3, "\"Axis\" takes 3 numbers or keys"},
    {"UnknownItem", probe("DrawMode = aditive"), 3,
     "\"DrawMode\" has no item \"aditive\"; nearest first: \"additive\", ", true},
    {"ItemByValue", probe("Mode = 5"), 3,
     "\"Mode\" has no item \"5\"; nearest first: \"first\", \"second item\" (Writer --list lists them all)"},
    {"ItemNearestFirst", probe("Mode = \"second\""), 3,
     "\"Mode\" has no item \"second\"; nearest first: \"second item\", \"first\" (Writer --list lists them all)"},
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
    {"RenderUnknownLine", "render\n    sampler s\n", 2, "expected texture, internal, target or material, found sampler"},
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
     1, "image resource \"a.png\" makes no image: Not a PNG file"},
    {"RenderImageThatThrows",
     "resource ImageResource a.dds a.dds\nrender\n    texture a.dds\n", 1,
     "image resource \"a.dds\" makes no image: This is not an DDS file."},
    // Once, at the image, though the texture and a material name it.
    {"MaterialOnAnImageThatDoesNotDecode",
     "resource ImageResource a.dds a.png\nrender\n    texture a.dds\n    material m\n        texture a.dds\n", 1,
     "image resource \"a.dds\" makes no image: This is not an DDS file."},

    // Materials.
    {"MaterialLineShape", "render\n    material\n", 2, "expected material <name>"},
    {"MaterialNamedTwice", "render\n    material m\n    material m\n", 3, "material \"m\" named twice (first at line 2)"},
    {"MaterialUnknownState", "render\n    material m\n        shine 2\n", 3,
     "expected a state (texture, blend, alpha, cull, depth, colors, program), found shine"},
    {"MaterialStateWithIndentedLines", "render\n    material m\n        cull none\n            cull back\n", 3,
     "a state holds no indented lines"},
    {"MaterialKindTwice", "render\n    material m\n        cull none\n        cull back\n", 4,
     "cull given twice (first at line 3)"},
    {"MaterialTextureUnitTwice", material("texture q.png unit 1", "texture q.png unit 1"), 5,
     "texture on unit 1 given twice (first at line 4)"},
    {"MaterialUnknownWord", material("blend src_alpha one_minus_dst"), 4,
     "one_minus_dst: a blend destination is one of zero, one, src_color, one_minus_src_color, src_alpha, "
     "one_minus_src_alpha, dst_alpha, one_minus_dst_alpha, constant_color, one_minus_constant_color, "
     "constant_alpha or one_minus_constant_alpha; blend <source> <destination> [equation <equation>]"},
    {"MaterialMissingWord", material("cull"), 4,
     "a cull face is one of back, front, both or none; cull <back|front|both|none> [front <cw|ccw>] [twosided]"},
    {"MaterialUnknownOption", material("depth less test on"), 4,
     "no option test here (write); depth <compare|off> [write <on|off>]"},
    {"MaterialOptionTwice", material("cull back front cw front ccw"), 4,
     "front given twice; cull <back|front|both|none> [front <cw|ccw>] [twosided]"},
    {"MaterialUnitOutOfRange", material("texture q.png unit 8"), 4,
     "unit is 0 to 7; texture <texture> [unit <0-7>] [sampler <name>] [env <mode>] [color <r g b a>] "
     "[wrap <mode>] [generate <mode>]"},
    {"MaterialColourShort", material("colors diffuse 1 1 1"), 4,
     "diffuse is 4 numbers: red, green, blue, alpha; " + kColorsUsage},
    {"MaterialShininessTooLarge", material("colors shininess 200"), 4, "shininess is 0 to 128; " + kColorsUsage},
    {"MaterialShininessBelowNone", material("colors shininess -0.5"), 4, "shininess is 0 to 128; " + kColorsUsage},
    {"MaterialAlphaTooLong", material("alpha greater 0.5 1"), 4,
     "alpha takes <compare> <reference> and nothing more; alpha <compare> <reference>"},
    {"MaterialTextureMissing", material("texture nothing"), 4, "no texture \"nothing\" in the render section"},
    // An internal texture has no depth texture; a render target has.
    {"MaterialOnAnInternalTexturesDepth", "render\n    internal copy 64 64\n    material m\n        texture copyDepth\n",
     4, "no texture \"copyDepth\" in the render section"},
    {"MaterialProgramMissing", material("program \"none.glsl\""), 4, "no GLSL resource \"none.glsl\""},
    {"MaterialProgramOfAnotherKind", "resource Resource \"p.glsl\" q.png\n" + material("program p.glsl"), 5,
     "\"p.glsl\" is a plain resource, not a GLSL resource"},
    {"MaterialTextureOfAnotherKind", "resource Resource \"p.glsl\" q.png\n" + material("texture p.glsl"), 5,
     "\"p.glsl\" is a plain resource, not a texture of the render section"},

    // Meshes that import no mesh, with the importer's reason.
    {"MeshOfNoMeshType", "resource MeshResource \"box.obj\" box.lwo\n", 1,
     "mesh resource \"box.obj\" makes no mesh: unsupported mesh type: box.obj"},
    {"MeshOfAnOlderLightWave", "resource MeshResource \"box.lwo\" lwob.lwo\n", 1,
     "mesh resource \"box.lwo\" makes no mesh: not a LightWave LWO2 object"},
    {"MeshOfAnEmptyObject", "resource MeshResource \"box.lwo\" empty.lwo\n", 1,
     "mesh resource \"box.lwo\" makes no mesh: an object without layers"},
    {"MeshCutShort", "resource MeshResource \"box.lwo\" cut.lwo\n", 1,
     "mesh resource \"box.lwo\" makes no mesh: cut short"},
    {"MeshFileOfAnotherMagic", "resource MeshResource \"box.msh\" box.lwo\n", 1,
     "mesh resource \"box.msh\" makes no mesh: not a mesh file: it does not start with \"MESH version 1.0\""},

    // Names a scene gives that the package will not hold, at the scene's line.
    {"SceneMeshMissing", "resource SceneResource scenes.sg mesh.scenes\n", 1,
     "file \"mesh.scenes\": scene \"s\", node \"model\": no mesh \"gone.lwo\""},
    {"SceneMaterialMissing", "resource SceneResource scenes.sg material.scenes\n", 1,
     "file \"material.scenes\": scene \"s\", node \"light\": no material \"Gone\""},
    // Under the scene being read, the first of two.
    {"SceneMeshMissingInTheFirstOfTwo", "resource SceneResource scenes.sg two.scenes\n", 1,
     "file \"two.scenes\": scene \"first\", node \"model\": no mesh \"gone.lwo\""},
    {"SceneCameraMissing", "resource SceneResource scenes.sg camera.scenes\n", 1,
     "file \"camera.scenes\": scene \"s\": no camera \"gone\""},
    {"SceneCloneTargetMissing", "resource SceneResource scenes.sg clone.scenes\n", 1,
     "file \"clone.scenes\": scene \"s\", node \"clone\": no node to clone \"gone\""},
    {"SceneHeightImageMissing", "resource SceneResource scenes.sg terrain.scenes\n", 1,
     "file \"terrain.scenes\": scene \"s\", node \"terrain\": no 2-D image \"gone.png\""},
    {"SceneEmitterMissing", "resource SceneResource scenes.sg particles.scenes\n", 1,
     "file \"particles.scenes\": scene \"s\", node \"particles\": no particle emitter \"gone\""},
    // Named by the scene program and never linked: the name is written all the same.
    {"SceneBallGridMissing", "resource SceneResource scenes.sg metaball.scenes\n", 1,
     "file \"metaball.scenes\": scene \"s\", node \"ball\": no cube grid \"gone\""},
    // The octree's boxes are no nodes: their materials are the octree's names.
    {"SceneOctreeBoxMaterialMissing",
     "resource MeshResource \"box.lwo\" box.lwo\nresource SceneResource scenes.sg octree.scenes\n"
     "render\n    material Box\n", 2,
     "file \"octree.scenes\": scene \"s\", node \"octree\": no material \"Gone\""},

    // Names the track's effects give, checked against what the package holds.
    {"EffectTextureMissing", effect("ImageEffect", "Texture = \"nothing\""), 6,
     "\"Texture\" names no texture of the render section \"nothing\""},
    {"EffectInternalTextureOfAnotherKind", effect("CopyTextureEffect", "Destination = \"q.png\""), 6,
     "\"Destination\": \"q.png\" is an image resource, not an internal texture of the render section"},
    {"EffectOnAnInternalTexturesDepth",
     "render\n    internal copy 64 64\ntrack 0 1\n    ImageEffect e 0 1\n        Texture = \"copyDepth\"\n", 5,
     "\"Texture\" names no texture of the render section \"copyDepth\""},
    {"EffectProgramMissing", effect("FilterEffect", "Filter = \"none.glsl\""), 6,
     "\"Filter\" names no GLSL resource \"none.glsl\""},
    {"EffectFontMissing", effect("TextEffect", "Font = \"none.ttf\""), 6,
     "\"Font\" names no font resource \"none.ttf\""},
    {"EffectRenderTargetOfAnotherKind", effect("RenderTargetEffect", "RenderTarget = \"q.png\""), 6,
     "\"RenderTarget\": \"q.png\" is an image resource, not a render target of the render section"},
    {"EffectRenderTargetMissing", effect("RenderTargetEffect", "RenderTarget = \"nowhere\""), 6,
     "\"RenderTarget\" names no render target of the render section \"nowhere\""},
    {"EffectSceneMissing", effect("SceneEffect", "Scene = \"nowhere\""), 6,
     "\"Scene\" names no scene of the scene file \"nowhere\""},

    // Music: what the player takes as music decodes.
    {"PictureUnderAMusicName", "resource Resource \"notmusic.ogg\" q.png\n", 1,
     "music \"notmusic.ogg\" does not decode: neither Ogg nor MP3 audio"},
    {"MusicNameInTheMiddle", "resource ImageResource \"q.ogg.png\" q.png\n", 1,
     "music \"q.ogg.png\" does not decode: neither Ogg nor MP3 audio"},
    {"OggCutShort", "resource Resource \"cut.ogg\" cut.ogg\n", 1,
     "music \"cut.ogg\" does not decode: an Ogg stream that holds no Vorbis audio that opens"},
    {"Mp3Header", "resource Resource \"bad.mp3\" bad.mp3\n", 1,
     "music \"bad.mp3\" does not decode: MPEG audio without a frame that decodes"},

    // Textures: once a unit, once a sampler.
    {"TextureOnASamplerTwice",
     "resource GLSLResource \"p.glsl\" music.ogg\n" + material("program p.glsl", "texture q.png sampler base") +
         "    material n\n        texture q.png sampler base\n        texture q.png sampler base unit 1\n",
     10, "texture on sampler \"base\" given twice (first at line 9)"},
};

// The files the descriptions of the tables name.
class NamedFiles : public WriterTest::Fixture {
protected:
    // googletest calls this before every test, so each row starts with the full set of files,
    // although it uses only a few of them.
    void SetUp() override
    {
        // The base class goes first, since writeFile and file below are the fixture's and work in
        // the place it prepares.
        Fixture::SetUp();
        // Not a picture in any format. The resource's name, not the file's, picks the decoder:
        // this file under the name "a.png" gives "Not a PNG file", and under the name "a.dds" it
        // gives the DDS message.
        writeFile("a.png", "no picture");
        writeFile("a.dds", "no picture either");
        // Plain text that is good enough wherever the content is not looked at. It must not be
        // used under a resource name that holds ".ogg" or ".mp3", since the writer then decodes it
        // as music and reports that too. As "p.glsl" it passes without a message.
        writeFile("music.ogg", "music");
        const std::string ogg = WriterTest::musicBytes();
        // The first half keeps the start of the stream, so the file is still recognized as Ogg,
        // but no audio opens from it. That separates this error from "neither Ogg nor MP3 audio",
        // which the picture gets.
        writeFile("cut.ogg", ogg.substr(0, ogg.size() / 2));
        // The count of 4 is needed because the last of these bytes is zero: built from the literal
        // alone, the string would end before it. The start is enough for the file to count as MPEG
        // audio, and the zeros after it hold no frame that decodes.
        writeFile("bad.mp3", std::string("\xff\xfb\x90\x00", 4) + std::string(64, '\0'));
        // Not a real font, yet a description that uses it as a FontResource passes without a
        // message in WriterNames.
        writeFile("f", "font");
        // The one picture here that decodes. Rows about textures need it, because an image that
        // does not decode would be reported first, at its own line.
        writeFile("q.png", quarterPng());
        // A whole object whose surface is named "Box". A row that expects nothing about the
        // surface declares a material "Box" beside it, as the octree row does.
        writeFile("box.lwo", WriterTest::boxObject("Box"));
        // The same kind of container with another form type, so the importer has to refuse it by
        // its type and not for being damaged.
        writeFile("lwob.lwo", Lwo::LwoWriter().tags({"Box"}).form("LWOB"));
        // Nothing is added before form(), which gives a well-formed object that has no layer to
        // import.
        writeFile("empty.lwo", Lwo::LwoWriter().form());
        const std::string box = WriterTest::boxObject("Box");
        // Cut in the middle, the object promises more bytes than the file has. The start stays
        // intact, so the importer accepts the type and fails later with "cut short".
        writeFile("cut.lwo", box.substr(0, box.size() / 2));
        writeScenes();
        // For the row that names a folder where a file is expected: the name exists, so the answer
        // differs from that for a missing file.
        std::filesystem::create_directories(file("folder"));
    }

private:
    // Over a mesh named like the package's "box.lwo", its one triangle of a
    // material the package lacks.
    static Core::Ref<SG::Node> octreeOfOneTriangle()
    {
        // Only the name links this mesh to the package, as the row also declares a MeshResource
        // "box.lwo". The mesh is thereby found, and the material remains as the one name that is
        // not.
        Core::Ref<SG::Mesh> mesh(new SG::Mesh);
        mesh->setName("box.lwo");
        // Spelling out the type of the first item is enough: the list takes its element type from
        // it, and the other pairs convert to the same array.
        for (const auto& [x, y] : {std::array<float, 2>{0, 0}, {1, 0}, {0, 1}}) {
            SG::Vertex vertex;
            vertex.position.set(x, y, 0.0f);
            mesh->getVertices().push_back(vertex);
        }
        SG::Triangle triangle;
        // Indices into the three vertices pushed above, in the same order.
        triangle.v = {0, 1, 2};
        triangle.material = new Rend::Shader("Gone");
        mesh->getTriangles().push_back(triangle);
        // After the last vertex and before build, so the octree receives a mesh whose bounds fit
        // its triangle.
        mesh->computeBounds();
        const auto octree = named<SG::Octree>("octree");
        octree->build(mesh, 16, 1.0f, 2);
        return octree;
    }

    static std::string quarterPng()
    {
        // One pixel, so three values are enough for it. The rows need a picture that decodes and
        // do not look at its size or colour.
        ImageFixtures::PngPicture picture;
        picture.width = 1;
        picture.height = 1;
        picture.pixels = {255, 255, 255};
        return ImageFixtures::writePng(picture);
    }

    // One name that finds nothing in each but "s.scenes".
    void writeScenes()
    {
        // Lives only in this function and is not a resource of any description. Both models below
        // share it, so both scene files carry the name "gone.lwo" and the package has nothing
        // under it.
        Core::Ref<SG::Mesh> gone(new SG::Mesh);
        gone->setName("gone.lwo");
        const auto model = named<SG::Model>("model");
        model->setMesh(gone);
        writeFile("mesh.scenes", sceneWith(model));
        // A second node and not the first one again, so that each scene has a tree of its own.
        const auto firstModel = named<SG::Model>("model");
        firstModel->setMesh(gone);
        // Only the first scene has something missing. If the writer took the name of the last
        // scene read, the message would say "second", and SceneMeshMissingInTheFirstOfTwo would
        // fail.
        writeFile("two.scenes",
                  sceneFileOf({sceneOf("first", firstModel), sceneOf("second", named<SG::Group>("group"))}));
        // The material is asked for by the name in the shader, and no description here that uses
        // this scene has a render section that could provide it.
        const auto light = named<SG::PointLight>("light");
        light->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("Gone")));
        writeFile("material.scenes", sceneWith(light));
        // The group itself lacks nothing, so the message is about the scene and names no node.
        writeFile("camera.scenes", sceneWith(named<SG::Group>("group"), "gone"));
        // Outside the tree; the clone keeps only a back link to it.
        const auto target = named<SG::Group>("gone");
        const auto clone = named<SG::Clone>("clone");
        clone->setTarget(target);
        // The target is still held by its variable at this point. If it were made inside the call
        // to setTarget, it would be gone before the scene is written, and there would be no name
        // to write.
        writeFile("clone.scenes", sceneWith(clone));
        // The scene "s" for the accepted descriptions. It has to stay free of missing names, since
        // besides() puts it into every one of them and WriterNames allows no message.
        writeFile("s.scenes", sceneWith(named<SG::Group>("group")));
        const auto terrain = named<SG::Terrain>("terrain");
        // The image gets its pixels and its name before build, so the terrain is built from a
        // complete picture. Two by two is small but still gives the terrain a cell.
        Core::Ref<Img::Image2D> height(new Img::Image2D);
        height->allocate(2, 2, Img::PixelFormat::RGB);
        height->setName("gone.png");
        terrain->build(height);
        writeFile("terrain.scenes", sceneWith(terrain));
        const auto particles = named<SG::Particles>("particles");
        // The emitter is attached to the particles but is not placed in the scene's tree, so
        // looking up "gone" by name finds nothing.
        particles->addEmitter(named<SG::SphereEmitter>("gone"));
        writeFile("particles.scenes", sceneWith(particles));
        const auto ball = named<SG::MetaBall>("ball");
        // Unlike the nodes above, this one gets a bare name and no object. The row checks that
        // such a name is looked up as well.
        ball->setGridName("gone");
        writeFile("metaball.scenes", sceneWith(ball));
        writeFile("octree.scenes", sceneWith(octreeOfOneTriangle()));
    }
};

// Takes the files from NamedFiles and the row from googletest's interface. The two are separate
// bases so that WriterNames can combine the same files with another table.
class WriterError : public NamedFiles, public ::testing::WithParamInterface<ErrorCase> {};

// write() runs the writer on the row's text, returns its exit status and leaves what it printed in
// m_messages. The comparison covers the whole output, so it also shows that nothing follows from
// the first error.
TEST_P(WriterError, IsReportedAtItsLineAndWritesNothing)
{
    const ErrorCase& c = GetParam();
    EXPECT_EQ(write(c.description), 1);
    if (c.start)
        EXPECT_EQ(m_messages.rfind(reported(c.line, c.message).substr(0, reported(c.line, c.message).size() - 1), 0),
                  0u)
            << m_messages;
    else
        EXPECT_EQ(m_messages, reported(c.line, c.message));
    // Not even the folder may be there: a description with an error has to be refused before the
    // writer creates anything.
    EXPECT_FALSE(std::filesystem::exists(output()));
}

// Makes one test per row, so a failing row does not hide the ones after it and can be run by
// itself.
INSTANTIATE_TEST_SUITE_P(Table, WriterError, ::testing::ValuesIn(kCases), TestSupport::CaseName());

// A description that has to pass without a word. There is no line or message here, since the
// expected output is the same for the whole table.
struct AcceptedCase {
    std::string name;
    // Built with besides(), so a row holds only the lines in question and the rest of the package
    // is the same in each.
    std::string description;
};

// Needed beside the one for ErrorCase because googletest picks the printer by the type of the row.
void PrintTo(const AcceptedCase& c, std::ostream* out)
{
    *out << c.name;
}

// "q.png" is aliased "quad"; "t" is a render target and "copy" an internal
// texture.
std::string besides(const std::string& lines)
{
    return "resource ImageResource \"q.png\" q.png\n    Alias = \"quad\"\n"
           "resource FontResource \"f.ttf\" f\n"
           "resource GLSLResource \"p.glsl\" music.ogg\n"
           "resource SceneResource scenes.sg s.scenes\n"
           "render\n    texture quad\n    target t 64 64\n    internal copy 64 64\n" +
           lines;
}

// Names the package holds, or that the player provides itself.
const AcceptedCase kAccepted[] = {
    {"TheWindowIsARenderTarget", besides("track 0 1\n    RenderTargetEffect e 0 1\n        RenderTarget = \"screen\"\n")},
    {"ATargetOfTheRenderSection", besides("track 0 1\n    RenderTargetEffect e 0 1\n        RenderTarget = \"t\"\n")},
    {"AnImageByItsNameThoughTheLineGaveItsAlias",
     besides("track 0 1\n    ImageEffect e 0 1\n        Texture = \"q.png\"\n")},
    {"AnImageByItsAlias", besides("track 0 1\n    ImageEffect e 0 1\n        Texture = \"quad\"\n")},
    {"ATargetsTexture", besides("track 0 1\n    ImageEffect e 0 1\n        Texture = \"t\"\n")},
    {"ATargetsDepthTexture", besides("track 0 1\n    ImageEffect e 0 1\n        Texture = \"tDepth\"\n")},
    {"AnInternalTexture", besides("track 0 1\n    CopyTextureEffect e 0 1\n        Destination = \"copy\"\n")},
    {"TheEmptyNameNamesNothing", besides("track 0 1\n    ImageEffect e 0 1\n        Texture = \"\"\n")},
    {"AFontResource", besides("track 0 1\n    TextEffect e 0 1\n        Font = \"f.ttf\"\n")},
    {"AGLSLResource",
     besides("track 0 1\n    FilterEffect e 0 1\n        Texture = \"quad\"\n        Filter = \"p.glsl\"\n")},
    {"ASceneOfTheSceneFile", besides("track 0 1\n    SceneEffect e 0 1\n        Scene = \"s\"\n")},
    {"AMaterialOnATargetsDepthTexture", besides("    material m\n        texture tDepth\n")},
    {"AMaterialOnAProgram", besides("    material m\n        program p.glsl\n        texture quad sampler base\n")},
    {"TwoTexturesOfAProgramBySampler", besides("    material m\n        program p.glsl\n        texture quad sampler base\n"
                                               "        texture t sampler glow\n")},
};

// Shares the files with WriterError. What the rows accept depends on them, above all on "q.png"
// decoding and on "s.scenes" having no missing name.
class WriterNames : public NamedFiles, public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(WriterNames, ThatThePackageHoldsPass)
{
    // The messages are printed with a failure because they say which name was refused.
    EXPECT_EQ(write(GetParam().description), 0) << m_messages;
    // The exit status alone is not enough, since warnings also leave it at 0. A row must therefore
    // avoid what the writer warns of, such as a text effect without a font.
    EXPECT_EQ(m_messages, "");
}

INSTANTIATE_TEST_SUITE_P(Table, WriterNames, ::testing::ValuesIn(kAccepted), TestSupport::CaseName());

// For tests that write the few files they need themselves, without the set that NamedFiles
// prepares.
class WriterErrors : public WriterTest::Fixture {
protected:
    static std::string unknownNode(const std::string& name)
    {
        // Put together with the writer's own functions, so the expected text follows the registry
        // as it grows. It therefore does not check the ranking itself; the Nearest test does that
        // with fixed lists.
        return "unknown class " + Writer::quoted(name) + Writer::nearestNames(name, Writer::nodeClasses());
    }
};

// One description with several independent errors, to show that the writer goes on after an error
// and where it stops looking. Five lines are reported: 3, 5, 6, 7 and 10.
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
    EXPECT_EQ(m_messages, reported(3, unknownNode("Bogus")) +
                              reported(5, "start and end are numbers of seconds") +
                              reported(6, "\"BPM\" takes an integer") +
                              reported(7, "a string without its closing quote") +
                              reported(10, "unknown property \"Height\" of \"Resource\""));
}

// The message lists the places in the order they are searched: the description's folder first,
// then the folders of -I as given on the command line.
TEST_F(WriterErrors, AMissingFileSaysWhereTheWriterLooked)
{
    const std::string text = "resource Resource a nothere.ogg\n";
    // Without -I the list ends after the description's folder, and the part about -I is left out
    // entirely.
    EXPECT_EQ(write(text), 1);
    EXPECT_EQ(m_messages, reported(1, "missing file \"nothere.ogg\" (looked for " + file("nothere.ogg").string() +
                                          " beside the description)"));
    // Neither folder is created. The writer still lists them, so a mistyped -I shows in the
    // message.
    const std::filesystem::path first = file("first");
    const std::filesystem::path second = file("second");
    // Two folders, so that both the order and the comma between them are checked.
    EXPECT_EQ(write(text, {"-I", first.string(), "-I", second.string()}), 1);
    EXPECT_EQ(m_messages, reported(1, "missing file \"nothere.ogg\" (looked for " + file("nothere.ogg").string() +
                                          " beside the description, then " + (first / "nothere.ogg").string() +
                                          ", " + (second / "nothere.ogg").string() + " of -I)"));
}

TEST_F(WriterErrors, StopAfterFiftyWithANote)
{
    std::string text = "track 0 4\n";
    for (int i = 0; i < 80; ++i)
        text += "    Bogus b 0 1\n";
    EXPECT_EQ(write(text), 1);
    std::string expected;
    for (int line = 2; line < 52; ++line)
        expected += reported(line, unknownNode("Bogus"));
    expected += description().string() + ": more problems left out\n";
    EXPECT_EQ(m_messages, expected);
}

}

namespace {

// Unlike the errors, these leave the exit status at 0. The tests call write() several times and
// compare m_messages after each call, so they rely on it holding only the output of the last one.
class WriterWarnings : public WriterTest::Fixture {};

// Each writes the package and says, at the line, what the player will do
// other than the description may mean.
TEST_F(WriterWarnings, SayWhatThePlayerWillDoWithTheMusic)
{
    // Real audio in both files, because the writer looks at the content: the warning for
    // "tune.oga" says that it found Ogg audio.
    writeFile("tune.ogg", WriterTest::musicBytes());
    writeFile("intro.mp3", WriterTest::musicBytes("sine-mono.mp3"));
    // The file is named "tune.ogg", but the resource is not, and the warning goes by the
    // resource's name. ".oga" is neither of the two endings that it lists.
    EXPECT_EQ(write("resource Resource \"tune.oga\" tune.ogg\n"), 0) << m_messages;
    EXPECT_EQ(m_messages, reported(1, "warning: \"tune.oga\" holds Ogg audio, but the player takes as music only a "
                                      "resource whose name holds \".mp3\" or \".ogg\""));
    EXPECT_EQ(write("resource Resource \"intro.mp3\" intro.mp3\nresource Resource \"main.ogg\" tune.ogg\n"), 0);
    EXPECT_EQ(m_messages, reported(1, "warning: music \"intro.mp3\" is replaced by \"main.ogg\" (line 2): the player "
                                      "plays the last music resource"));
    // Music that plays says nothing.
    for (const char* name : {"intro.mp3", "tune.ogg"}) {
        // One music resource at a time, under a name that fits: this rules out both warnings
        // above, so silence is the right answer.
        EXPECT_EQ(write("resource Resource \"" + std::string(name) + "\" " + name + "\n"), 0);
        EXPECT_EQ(m_messages, "") << name;
    }
}

TEST_F(WriterWarnings, NameASurfaceThatNoMaterialNamesAndTheNearestMaterial)
{
    // Differs from the material "BoxSurface" only in the case of the first letter. Names are
    // compared exactly, so the material does not count as a match, but it is one edit away and is
    // suggested ahead of "Sphere".
    writeFile("box.lwo", WriterTest::boxObject("boxSurface"));
    EXPECT_EQ(write("resource MeshResource \"box.lwo\" box.lwo\n"
                    "render\n    material BoxSurface\n    material Sphere\n"),
              0);
    EXPECT_EQ(m_messages, reported(1, "warning: mesh \"box.lwo\": no material names the surface \"boxSurface\", which "
                                      "draws with the player's default states; is \"BoxSurface\" meant?"));
    // The same object without a render section: there is no material to suggest, so the question
    // at the end is left out and the rest stays the same.
    EXPECT_EQ(write("resource MeshResource \"box.lwo\" box.lwo\n"), 0);
    EXPECT_EQ(m_messages, reported(1, "warning: mesh \"box.lwo\": no material names the surface \"boxSurface\", which "
                                      "draws with the player's default states"));
}

// One triangle a layer, each of the surface (by default "Box"): (number,
// name) a layer, in file order.
std::string layeredObject(const std::vector<std::pair<std::uint16_t, std::string>>& layers,
                          const std::string& surfaceName = "Box")
{
    // A surface is referred to by its position among the tags. With a single tag, index 0 below
    // means surfaceName in every layer.
    Lwo::LwoWriter w;
    w.tags({surfaceName});
    for (const auto& [number, name] : layers) {
        // Starts a new layer, and what follows belongs to it. The polygon's indices count the
        // points of its own layer, so each layer can use 0, 1 and 2 again.
        w.layer(number, name);
        w.points({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
        w.polygons("FACE", {{0, 1, 2}});
        // Pairs of polygon and tag: the only polygon of the layer gets the only tag.
        w.polygonTags("SURF", {{0, 0}});
    }
    Lwo::LwoSurfaceDesc surface;
    // The definition is tied to the tag by its name, so the two have to be the same string.
    surface.name = surfaceName;
    w.surface(surface);
    return w.form();
}

// The warning keeps the order of the file. In the last case the first layer has number 3, so it is
// the one imported, although a later layer has the lower number 2.
TEST_F(WriterWarnings, NameTheLayersOfALightWaveObjectThatThePlayerLeavesOut)
{
    // An empty warning means that the writer prints nothing: an object with one layer loses
    // nothing.
    const struct {
        const char* name;
        std::vector<std::pair<std::uint16_t, std::string>> layers;
        std::string warning;
    } cases[] = {
        {"one layer", {{0, "Front"}}, ""},
        {"two layers", {{0, "Front"}, {1, "Back"}},
         "the player imports only the first (layer 0 \"Front\") of the object's 2 layers; left out: layer 1 "
         "\"Back\""},
        {"numbers and names as the file gives them", {{3, ""}, {7, "Lid"}, {2, ""}},
         "the player imports only the first (layer 3 without a name) of the object's 3 layers; left out: layer 7 "
         "\"Lid\", layer 2 without a name"},
    };
    writeFile("a", "bytes");
    for (const auto& c : cases) {
        // The same file name is written again for each case, so the description can stay the same.
        writeFile("layers.lwo", layeredObject(c.layers));
        // The material "Box" matches the surface that layeredObject uses by default. Without it
        // the warning about an unnamed surface would come as well.
        EXPECT_EQ(write("resource Resource \"a\" a\nresource MeshResource \"layers.lwo\" layers.lwo\n"
                        "render\n    material Box\n"),
                  0)
            << m_messages;
        EXPECT_EQ(m_messages, c.warning.empty() ? "" : reported(2, "warning: mesh \"layers.lwo\": " + c.warning))
            << c.name;
    }
}

using TestSupport::kEveryEscapedKind;
using TestSupport::kEveryEscapedKindShown;
using TestSupport::expectNoControlBytesButLineEnds;

// The name as a description's string writes it.
std::string described(const std::string& name)
{
    // Writes a newline as a backslash and an n, and puts a backslash before a backslash or a
    // quote; other bytes go in as they are. A newline has to be escaped because it would end the
    // line inside the string. For example, a, newline, b becomes "a\nb" in the description, quotes
    // included. More escapes must not be added lightly: the writer refuses the ones it does not
    // know.
    std::string text = "\"";
    for (const char c : name) {
        if (c == '\n')
            text += "\\n";
        else if (c == '\\' || c == '"')
            text += std::string("\\") + c;
        else
            text += c;
    }
    return text + "\"";
}

// A name that the description or a file gives goes into a message with its
// control bytes shown escaped, so that a newline or an escape sequence in a
// resource name or a LightWave object's layer or surface name neither forges
// a message line nor reaches the terminal: each warning stays one line,
// printable.
TEST_F(WriterWarnings, ShowTheControlBytesOfNamesFromAFileEscaped)
{
    // Names from inside the object file: two layers and a surface. The second layer's name holds a
    // newline followed by text shaped like a message of its own, which would look like a real line
    // if it were printed as it is.
    writeFile("layers.lwo", layeredObject({{0, "Front\n\x1b[31m" + kEveryEscapedKind}, {1, "Back\x1b[2J\nshow.txt:9: forged\x7f"}},
                                          "Box\n\x1b]0;title\x07" + kEveryEscapedKind));
    // The resource's name comes from the description, not from the object, so it reaches the
    // message by another way and is tested along with the others.
    const std::string mesh = "layers" + kEveryEscapedKind + ".lwo";
    ASSERT_EQ(write("resource MeshResource " + described(mesh) + " layers.lwo\nrender\n    material Box\n"), 0)
        << m_messages;
    const std::string meshShown = "mesh \"layers" + kEveryEscapedKindShown + ".lwo\": ";
    EXPECT_EQ(m_messages,
              reported(1, "warning: " + meshShown + "no material names the surface \"Box\\n\\x1B]0;title\\x07" +
                              kEveryEscapedKindShown + "\", which draws with the player's default states; is \"Box\" meant?") +
                  reported(1, "warning: " + meshShown + "the player imports only the first (layer 0 \"Front\\n\\x1B[31m" +
                                  kEveryEscapedKindShown + "\") of the object's 2 layers; left out: layer 1 "
                                                    "\"Back\\x1B[2J\\nshow.txt:9: forged\\x7F\""));
    // Two warnings, two lines.
    EXPECT_EQ(std::count(m_messages.begin(), m_messages.end(), '\n'), 2) << m_messages;
    // The comparison above checks the exact text; this checks the rule by itself, so it still
    // holds if the wording is changed later.
    expectNoControlBytesButLineEnds(m_messages);
}

// The one failure the writer reports past the description's lines, when the
// package cannot be written, names the place from the file system as it is
// there: escaped like every name.
TEST_F(WriterErrors, ThatEndTheWriteShowTheControlBytesOfTheNamesEscaped)
{
    // The description has to be free of errors, or the writer would stop before it tries to write
    // the package.
    writeFile("a", "bytes");
    const std::filesystem::path folder = file("out" + kEveryEscapedKind);
    // Puts a folder where the package file belongs, which makes the write fail on purpose without
    // depending on file permissions.
    std::filesystem::create_directories(folder / Writer::kPackageName);
    EXPECT_EQ(write("resource Resource \"a\" a\n", {"-o", folder.string()}), 1);
    // There is no line number after the description's path, because no line of the description is
    // to blame.
    EXPECT_EQ(m_messages, description().string() + ": " + file("out").string() + kEveryEscapedKindShown + "/" +
                              Writer::kPackageName + " exists and is not a file\n");
}

// The errors that quote a name the description or a file gives, whichever
// check finds them, show its control bytes escaped like the warnings do.
class WriterNamesInErrors : public NamedFiles {};

// The four cases reach the message by different ways: a file's name, a texture in an effect, names
// stored in a scene, and the class at the start of a line.
TEST_F(WriterNamesInErrors, ShowTheControlBytesOfTheNameEscaped)
{
    // A word ends at a blank and its line at the newline: the class's name
    // holds every other kind.
    std::string word = kEveryEscapedKind;
    // Only the first newline is removed. If the constant held none, find would give npos and erase
    // would throw, so a change to the constant shows up here at once.
    word.erase(word.find('\n'), 1);
    std::string wordShown = kEveryEscapedKindShown;
    // Removes the two characters that show the newline, the backslash and the n. The byte after
    // them is part of the search only to find the right place, and stays in the string.
    wordShown.erase(wordShown.find("\\n\xc3"), 2);
    // Outside the tree; the clone keeps only a back link to it.
    const auto target = named<SG::Group>("gone" + kEveryEscapedKind);
    const auto clone = named<SG::Clone>("clone" + kEveryEscapedKind);
    clone->setTarget(target);
    // The control bytes are in three names at once: the file, the clone and its target. The
    // message quotes them one after another, so each has to be escaped.
    writeFile("clone" + kEveryEscapedKind + ".scenes", sceneWith(clone));

    const struct {
        const char* kind;
        std::string description;
        int line;
        std::string message;
        // The message is how the reported one starts: the rest lists names
        // of the registry.
        bool start = false;
    } cases[] = {
        {"a missing file", "resource Resource a " + described("gone" + kEveryEscapedKind) + "\n", 1,
         "missing file \"gone" + kEveryEscapedKindShown + "\" (looked for " + file("gone").string() +
             kEveryEscapedKindShown + " beside the description)"},
        {"a texture that finds nothing", effect("ImageEffect", "Texture = " + described("none" + kEveryEscapedKind)), 6,
         "\"Texture\" names no texture of the render section \"none" + kEveryEscapedKindShown + "\""},
        {"a node to clone that finds nothing",
         "resource SceneResource scenes.sg " + described("clone" + kEveryEscapedKind + ".scenes") + "\n", 1,
         "file \"clone" + kEveryEscapedKindShown + ".scenes\": scene \"s\", node \"clone" + kEveryEscapedKindShown +
             "\": no node to clone \"gone" + kEveryEscapedKindShown + "\""},
        {"an unknown class", "track 0 1\n    Image" + word + "Effect e 0 1\n", 2,
         "unknown class \"Image" + wordShown + "Effect\"; nearest first: \"ImageEffect\", ", true},
    };
    // Goes through the cases with EXPECT, so one that fails does not keep the others from running;
    // the kind is printed to tell them apart.
    for (const auto& c : cases) {
        EXPECT_EQ(write(c.description), 1) << c.kind;
        std::string expected = reported(c.line, c.message);
        // A message that is only a beginning has more text after it, so the line end that
        // reported() adds must not be compared.
        if (c.start)
            expected.pop_back();
        // Compares only as much as is expected. For a complete message this includes the line end,
        // and the count of one line end below then shows that no second line follows.
        EXPECT_EQ(m_messages.substr(0, expected.size()), expected) << c.kind;
        EXPECT_EQ(std::count(m_messages.begin(), m_messages.end(), '\n'), 1) << c.kind << ": " << m_messages;
        expectNoControlBytesButLineEnds(m_messages);
    }
}

// The description's path and the folders of the command line come from a
// listing someone else may have made: at the head of every line, and where a
// message names them, they show escaped like every name.
TEST_F(WriterErrors, ShowThePathsOfTheCommandLineEscaped)
{
    // The description itself has the odd name here, so this test writes the file and calls run
    // directly instead of going through write().
    const std::filesystem::path named = file("show" + kEveryEscapedKind + ".txt");
    const std::string namedShown = file("show").string() + kEveryEscapedKindShown + ".txt";
    const std::filesystem::path folder = file("more" + kEveryEscapedKind);
    const std::string folderShown = file("more").string() + kEveryEscapedKindShown;
    TestSupport::writeFile(named, "resource Resource a nothere\nBPM = x\n");
    // Messages are compared in full. The last case names a description that does not exist, so it
    // gets one line without a line number.
    const struct {
        const char* kind;
        std::vector<std::string> arguments;
        std::string messages;
    } cases[] = {
        {"errors at their lines", {named.string()},
         namedShown + ":1: missing file \"nothere\" (looked for " + file("nothere").string() +
             " beside the description)\n" + namedShown + ":2: expected resource, render or track, found BPM\n"},
        {"a folder of -I", {"-I", folder.string(), named.string()},
         namedShown + ":1: missing file \"nothere\" (looked for " + file("nothere").string() +
             " beside the description, then " + folderShown + "/nothere of -I)\n" + namedShown +
             ":2: expected resource, render or track, found BPM\n"},
        {"a description that is not there", {file("none" + kEveryEscapedKind).string()},
         file("none").string() + kEveryEscapedKindShown + ": unable to read the description\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream messages;
        // The arguments are passed as the command line would give them, with the description last.
        EXPECT_EQ(Writer::run(c.arguments, messages), 1) << c.kind;
        EXPECT_EQ(messages.str(), c.messages) << c.kind;
        expectNoControlBytesButLineEnds(messages.str());
    }
    // The one failure past the description's lines: the output folder's
    // name, and the description's.
    const std::filesystem::path output = file("out" + kEveryEscapedKind);
    // As above, a folder in the package's place lets the checks pass and the write fail.
    std::filesystem::create_directories(output / Writer::kPackageName);
    // The description names itself as the resource's file. That file exists for certain, so no
    // missing file is reported, and the path through described() has to lead back to the same
    // name.
    TestSupport::writeFile(named, "resource Resource a " + described(named.filename().string()) + "\n");
    std::ostringstream messages;
    // Both the output folder and the description have control bytes in their names, and one
    // message shows the two of them.
    EXPECT_EQ(Writer::run({"-o", output.string(), named.string()}, messages), 1);
    EXPECT_EQ(messages.str(), namedShown + ": " + file("out").string() + kEveryEscapedKindShown + "/" +
                                  Writer::kPackageName + " exists and is not a file\n");
}

// Checks the functions behind the suggestions with fixed input, so the results do not depend on
// what is registered.
TEST(Nearest, CountsTheFewestEditsAndPutsTheNearestFirst)
{
    // An edit adds, removes or replaces one character. From "kitten" to "sitting" it takes three:
    // k to s, e to i, and a g at the end. From "flaw" to "lawn" it takes two: drop the f and add
    // an n. A change of case counts as one edit, as "boxSurface" shows.
    const struct {
        const char* a;
        const char* b;
        std::size_t distance;
    } cases[] = {{"", "", 0},          {"abc", "", 3},          {"", "abc", 3},          {"Box", "Box", 0},
                 {"boxSurface", "BoxSurface", 1}, {"kitten", "sitting", 3}, {"Colour", "Color", 1},
                 {"flaw", "lawn", 2}};
    // Each pair is measured both ways, since the distance must not depend on which name is the
    // wrong one.
    for (const auto& c : cases) {
        EXPECT_EQ(Writer::editDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(Writer::editDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
    // Ties keep the given order.
    EXPECT_EQ(Writer::nearestFirst("cat", {"dog", "cart", "bat", "cat", "hat"}),
              (std::vector<std::string>{"cat", "cart", "bat", "hat", "dog"}));
    // With no candidates there is no text at all, so a message can add the result without asking
    // first. That is why the unknown variable of a Sequence is reported without suggestions.
    EXPECT_EQ(Writer::nearestNames("x", {}), "");
    // The nearest name moves to the front although it was given second.
    EXPECT_EQ(Writer::nearestNames("b", {"a", "b"}), "; nearest first: \"b\", \"a\" (Writer --list lists them all)");
    // Five names are shown, so of seven the remaining two are only counted.
    EXPECT_EQ(Writer::nearestNames("a", {"a", "b", "c", "d", "e", "f", "g"}),
              "; nearest first: \"a\", \"b\", \"c\", \"d\", \"e\" and 2 more (Writer --list lists them all)");
    // Just as many as are shown leave none out.
    EXPECT_EQ(Writer::nearestNames("a", {"a", "b", "c", "d", "e"}),
              "; nearest first: \"a\", \"b\", \"c\", \"d\", \"e\" (Writer --list lists them all)");
}

// Needs no files of its own, as the listing comes from the registry and not from a description.
class WriterList : public WriterTest::Fixture {};

TEST_F(WriterList, PrintsTheVocabularyOfTheRegistry)
{
    // Two streams, so that the test can tell the listing from messages: the vocabulary belongs on
    // the first, and the second has to stay empty.
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(Writer::run({"--list"}, out, err), 0);
    EXPECT_EQ(err.str(), "");
    // The searches below start with a line end and the exact indentation, two spaces for a class
    // and four for a variable, so that a name inside another line does not count. The entry for
    // "Alias" stops before its default, which is left open.
    const std::string listed = out.str();
    // The test's own effect is listed with every variable, as registered.
    for (const char* line : {"\n  ProbeEffect\n", "\n    \"Alpha\": number or keys, default 0 (Alpha of the probe)\n",
                             "\n    \"Count\": integer, default 0 (Count of the probe)\n",
                             "\n    \"Text\": string, default \"\" (Text of the probe)\n",
                             "\n    \"Axis\": vector of 3 or keys, default 0 0 0 (Axis of the probe)\n",
                             "\n    \"Color\": vector of 4 or keys, default 0 0 0 1 (Color of the probe)\n",
                             "\n    \"Mode\": enumeration, default \"first\"; items: \"first\", \"second item\" (Mode of "
                             "the probe)\n",
                             "\n  ImageResource\n", "\n    \"Alias\": string, default ",
                             "\n    \"BPM\": integer, default 60 (Beats per minute)\n",
                             "\n    equation: a blend equation, add, min, max, subtract or reverse_subtract\n",
                             "\n    depth: a depth compare, never, less, lequal, greater, gequal, equal, notequal, "
                             "always or off\n"})
        EXPECT_NE(listed.find(line), std::string::npos) << line;
    // Neither what the sections make nor the track is a class a line names.
    for (const char* line : {"\n  TrackResource\n", "\n  RendResource\n", "Nodes:\n  Track\n"})
        EXPECT_EQ(listed.find(line), std::string::npos) << line;
}

}
