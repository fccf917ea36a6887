#include "Player/Player.h"

#include "Player/ReadProgress.h"
#include "core/CreatorRegistry.h"
#include "core/Package.h"
#include "core/Printable.h"
#include "efx/Classes.h"
#include "efx/TrackResource.h"
#include "img/ImageManager.h"
#include "math/Classes.h"
#include "math/Perlin.h"
#include "math/Random.h"
#include "music/Music.h"
#include "rend/Classes.h"
#include "rend/FontLibrary.h"
#include "rend/ShaderLibrary.h"
#include "rend/TextureLibrary.h"
#include "sg/Classes.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/scene/SceneLibrary.h"

#include <GL/glew.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

namespace {

// Taken while the program's statics are made, before main: the start of the
// process as far as the seed is concerned.
const std::chrono::steady_clock::time_point s_processStart = std::chrono::steady_clock::now();

// The seed the show's random numbers start from: milliseconds since the
// process started.
std::uint32_t millisecondsSinceStart()
{
    const auto elapsed = std::chrono::steady_clock::now() - s_processStart;
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// The plain package is there when it opens as a file; a directory of that
// name, which would open and then fail every read, is not.
bool opensAsFile(const char* name)
{
    std::error_code error;
    if (std::filesystem::is_directory(name, error))
        return false;
    return static_cast<bool>(std::ifstream(name, std::ios::in | std::ios::binary));
}

// The player's own lines on standard error: what they quote (a name, a
// decoder's or SDL's reason) may hold any byte.
void say(const std::string& line)
{
    if (!line.empty())
        std::cerr << Core::printable(line) << '\n';
}

// The player reads its package letting bytes go, keeping only the music
// candidates' to play them: a candidate's go once no piece plays from them.
void letGoUnplayed(Core::Resource& resource)
{
    if (resource.playsFromData())
        resource.releaseData();
}

}

void Player::MusicPicker::operator()(const Core::Ref<Core::Resource>& resource) const
{
    if (!resource || !Music::isMusicName(resource->getName()))
        return;
    const Core::Ref<Core::Resource> before = Music::currentResource;
    const bool made = Music::load(resource);
    if (before && before != resource)
        letGoUnplayed(*before);
    if (!made)
        letGoUnplayed(*resource);
}

std::string Player::musicProblem()
{
    const Core::Ref<Core::Resource>& music = Music::currentResource;
    if (!music || Music::getLength() > 0.0f)
        return {};
    // Its bytes went with the failed load: the reason is the one it gave.
    return "music \"" + music->getName() + "\" does not load (" + Music::loadProblem() +
           "); the show plays on the silent clock";
}

Player::Player()
{
    Rend::WindowSettings settings;
    settings.setDefaults();
    settings.title = "Player";
    settings.width = 1024;
    settings.height = 768;
    settings.colorBits = 32;
    settings.samples = 1;
    settings.fullScreen = true;
    settings.eventDriven = false;
    setWindowSettings(settings);
}

void Player::onInit()
{
    // The leak check at exit then still names the GL driver's blocks.
    keepLoadedLibraries();
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    registry.registerCoreClasses();
    Math::registerClasses();
    SG::registerClasses();
    EFX::registerClasses();
    Rend::registerClasses();

    Math::seedLibraryRandom(millisecondsSinceStart());
    Math::Perlin::instance().init(0);

    Img::ImageManager::instance().init();
    Rend::FontLibrary::instance()->init();
    // Sets the unpack alignment to 1 for the image uploads.
    Rend::TextureLibrary::instance()->init();
    Rend::ShaderLibrary::instance()->init();
    // Made here; shutdown leaves them, as the scene graph's meshes hold GL
    // buffers past the context.
    SG::MeshLibrary::instance().init();
    SG::SceneLibrary::instance().init();

    Music::init();
    say(Music::outputProblem());
    setClearColor(0.0f, 0.0f, 0.0f, 1.0f);

    // Held before it is read: what a failed read made goes at shutdown,
    // while the libraries it joined still stand.
    m_package = new Core::QBCFormat();
    m_package->setProgressCallbacks(new ReadProgress(this), nullptr);
    // Each resource's bytes go once its read made what they make; only the
    // music's candidates keep theirs, until the picker below chooses.
    m_package->setReleasesReadData(true);
    Core::Ref<Core::ResourceReader> reader(new Core::ResourceReaderQBC(m_package));
    try {
        reader->open(opensAsFile(kPackageName) ? kPackageName : kCompressedName);
    } catch (const LoadCancelled&) {
        // Ends as after Escape; what was read goes while the libraries it
        // joined still stand.
        reader.reset();
        m_package.reset();
        requestClose();
        return;
    }

    m_package->forEachResource(MusicPicker());
    say(musicProblem());
    say(Music::converterProblem());

    // A resource of that name of another kind counts as no track.
    const Core::Ref<Core::Resource> resource = reader->get(kTrackName);
    if (auto* trackResource = dynamic_cast<EFX::TrackResource*>(resource.get())) {
        m_track = trackResource->getTrack();
        // Reading the resource initialised the track once already; every
        // effect's init tolerates the second run.
        if (m_track)
            m_track->initTree();
    }

    Music::play();
    if (m_track)
        Music::seek(m_track->getTimeRange().getStart());
}

void Player::onShutdown()
{
    m_track.reset();
    // Its resources take their images, fonts, programs, textures, meshes and
    // scenes out of the libraries, with the context still current.
    m_package.reset();
    Music::shutdown();
    Rend::ShaderLibrary::destroy();
    Rend::TextureLibrary::destroy();
    Rend::FontLibrary::destroy();
    Img::ImageManager::destroy();
    Math::Perlin::release();
    Core::CreatorRegistry::destroyInstance();
}

void Player::onUpdate(float)
{
    const float t = Music::getPosition();
    Music::update();
    if (!m_track) {
        requestClose();
        return;
    }
    m_track->update(t);
    if (m_track->getTimeRange().getEnd() <= t)
        requestClose();
}

void Player::onRender()
{
    // A track that ended its frame on an off-screen target would otherwise
    // clear and draw that target, never the window.
    setRenderTarget("screen");
    setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    setClearAccum(0.0f, 0.0f, 0.0f, 1.0f);
    setClearDepth(1.0f);
    setClearStencil(0);
    clear(7);
    resetViewport();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    enableAllStates();
    resetStates();
    if (m_track && instance)
        m_track->render(*instance, Music::getPosition());
    // Whatever the effects left, the next frame's depth clear must work.
    glDepthMask(GL_TRUE);
    resetCounters();
}

void Player::onKeyUp(int key)
{
    if (key == kQuitKey)
        requestClose();
}

void Player::onResize(int width, int height)
{
    glViewport(0, 0, width, height);
}
