#pragma once

// What the writer tests share: stand-ins for the resource classes that need a
// GL context to read (fonts, GLSL programs), the bytes of a scene file, a
// LightWave box, an effect with a variable of every kind, and a fixture
// that runs the command in a fresh folder and reads its package back.

#include "ImageFixtures.h"
#include "LwoObjects.h"
#include "TestSupport.h"
#include "core/CreatorRegistry.h"
#include "core/Package.h"
#include "core/Property.h"
#include "core/Resource.h"
#include "params/Variable.h"
#include "efx/Effect.h"
#include "img/ImageManager.h"
#include "rend/ShaderLibrary.h"
#include "rend/TextureLibrary.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"
#include "writer/Classes.h"
#include "writer/Command.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace WriterTest {

// Plain resource bodies with the keys and properties of the real classes.
class StandInFont : public Core::Resource {
public:
    StandInFont() { add(Core::Ref<Core::Property>(new Core::IntegerProperty("Height", 12))); }
};
class StandInProgram : public Core::Resource {};

// A scene file with no scenes: what a scene resource holds after its
// resource record.
inline std::string emptyScenes()
{
    return std::string("SCEN\x10\0\0\0\0\0", 10);
}

// A piece of music of the music tests: Ogg Vorbis by default.
inline std::string musicBytes(const std::string& file = "sine-stereo.ogg")
{
    return TestSupport::readFile(std::string(TAVRO_MUSIC_DATA_DIR) + "/" + file);
}

// The scene library as a scene file: what a scene resource holds after its
// resource record.
inline std::string sceneFile()
{
    std::ostringstream contents;
    SG::SceneResource().writeContents(contents);
    return contents.str();
}

// The LightWave box with a UV map, and its faces.
using LwoObjects::boxObject;
using LwoObjects::BoxFace;
using LwoObjects::kBoxAtlasParts;
using LwoObjects::kBoxFaces;
using LwoObjects::onFace;

// The atlas of the box as a PNG: each face's part is black with its top
// left quarter in the face's colour, but for a black margin, so that no
// colour bleeds over a face's edges where the texture is filtered.
inline std::string boxAtlas(const std::array<std::array<std::uint8_t, 3>, 6>& colours)
{
    constexpr int kPartWidth = 16;
    constexpr int kHeight = 32;
    constexpr int kMargin = 2;
    constexpr int kWidth = kPartWidth * kBoxAtlasParts;
    ImageFixtures::PngPicture picture;
    picture.width = kWidth;
    picture.height = kHeight;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t part = static_cast<std::size_t>(x / kPartWidth);
            const int u = x % kPartWidth;
            const bool lit = part < colours.size() && u >= kMargin && u < kPartWidth / 2 && y >= kMargin &&
                             y < kHeight / 2;
            for (int c = 0; c < 3; ++c)
                picture.pixels.push_back(lit ? colours[part][static_cast<std::size_t>(c)] : 0);
        }
    return ImageFixtures::writePng(picture);
}

inline int& initCount()
{
    static int s_count = 0;
    return s_count;
}

inline int& releaseCount()
{
    static int s_count = 0;
    return s_count;
}

// One variable of every kind the writer sets, besides the effect's
// "DrawMode"; "Reload" asks for release and init when it changes.
class ProbeEffect : public EFX::Effect {
public:
    ProbeEffect()
    {
        declare<Core::FloatVariable>("Alpha");
        declare<Core::IntegerVariable>("Count");
        declare<Core::StringVariable>("Text");
        declare<Core::Vector2Variable>("Offset");
        declare<Core::Vector3Variable>("Axis");
        declare<Core::Vector4Variable>("Color");
        Core::EnumVariable& mode = declare<Core::EnumVariable>("Mode");
        mode.addItem("first", 5);
        mode.addItem("second item", 7);
        declare<Core::FloatVariable>("Reload").setReinitOnChange(true);
    }

    void init() override { ++initCount(); }
    void release() override { ++releaseCount(); }

private:
    template <class T>
    T& declare(const std::string& name)
    {
        Core::Ref<T> variable(new T);
        add(name, variable, name + " of the probe");
        return *variable;
    }
};

template <class T>
T* as(const Core::Ref<Core::Variable>& variable)
{
    return dynamic_cast<T*>(variable.get());
}

class Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        initCount() = 0;
        releaseCount() = 0;
        registerStandIns();
    }
    void TearDown() override
    {
        // Meshes are read without a GL context; the library is never
        // destroyed, so it is emptied.
        const std::vector<Core::Ref<SG::Mesh>> meshes = SG::MeshLibrary::instance().getMeshes();
        for (const Core::Ref<SG::Mesh>& mesh : meshes)
            SG::MeshLibrary::instance().remove(mesh);
        SG::SceneLibrary::destroyInstance();
        Rend::ShaderLibrary::destroy();
        Rend::TextureLibrary::destroy();
        Img::ImageManager::destroy();
        Core::CreatorRegistry::destroyInstance();
    }

    // The writer's classes and the stand-ins; again before reading, in case
    // the writer's registration replaced a stand-in with a class that needs
    // a GL context to read.
    static void registerStandIns()
    {
        Writer::registerClasses();
        Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
        registry.registerClass<StandInFont>("FontResource");
        registry.registerClass<StandInProgram>("GLSLResource");
        registry.registerClass<ProbeEffect>("ProbeEffect");
    }

    std::filesystem::path file(const std::string& name) const { return m_folder.file(name); }
    void writeFile(const std::string& name, const std::string& bytes) const
    {
        std::filesystem::create_directories(file(name).parent_path());
        TestSupport::writeFile(file(name), bytes);
    }
    std::filesystem::path output() const { return m_folder.file("out"); }
    std::filesystem::path description() const { return m_folder.file("show.txt"); }

    // Writes the description and runs the command on it into output(); the
    // messages are kept in m_messages.
    int write(const std::string& text, std::vector<std::string> extra = {})
    {
        writeFile("show.txt", text);
        std::vector<std::string> arguments{"-o", output().string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(description().string());
        std::ostringstream messages;
        const int code = Writer::run(arguments, messages);
        m_messages = messages.str();
        registerStandIns();
        return code;
    }

    // The package read back through the package reader.
    Core::Ref<Core::QBCFormat> readBack(const std::string& name = Writer::kPackageName) const
    {
        Core::Ref<Core::QBCFormat> format(new Core::QBCFormat);
        Core::Ref<Core::ResourceReaderQBC> reader(new Core::ResourceReaderQBC(format));
        reader->open((output() / name).string());
        return format;
    }

    // "<description>:<line>: <message>\n", as the command reports.
    std::string reported(int line, const std::string& message) const
    {
        return description().string() + ":" + std::to_string(line) + ": " + message + "\n";
    }

    TestSupport::TempDir m_folder;
    std::string m_messages;
};

}
