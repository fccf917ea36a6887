/*
 * Offers music playback as free functions over one process-wide player and output device. Calls
 * for play, seek, loop and position go straight to the player, which is given a raw pointer to the
 * device by init and loses it in shutdown. Loading turns a resource into a decoder and hands it
 * over, while the tempo is a separate number that is not passed to the player.
 */
#include "music/Music.h"

#include "music/MusicDecoder.h"
#include "music/MusicDevice.h"
#include "music/MusicPlayer.h"

#include <memory>
#include <string>

namespace Music {

Core::Ref<Core::Resource> currentResource;

namespace {

// The player is destroyed before the device: it detaches its channel first.
std::unique_ptr<Device> s_device;
Player s_player;
int s_tempo = 60;
std::string s_problem;

}

void init()
{
    if (s_device)
        return;
    s_device = Device::open();
    s_player.setDevice(s_device.get());
}

void shutdown()
{
    // Detached first, so that the player no longer points at the device when it is destroyed.
    s_player.setDevice(nullptr);
    s_player.unload();
    s_device.reset();
}

void update()
{
    s_player.fetchSpectrum(spectrumStorage());
}

bool load(Core::Ref<Core::Resource> resource, bool, std::string* problem)
{
    std::string why;
    std::unique_ptr<Decoder> decoder;
    if (resource)
        decoder = Decoder::open(resource->getData(), resource->getSize(), &why);
    else
        why = "no resource";
    // The piece before is freed here, so nothing decodes its bytes after: a
    // caller may let them go once load returns.
    const bool made = s_player.load(std::move(decoder));
    // Assigned only after the player has let the earlier piece go, since this may drop the last
    // reference to the bytes it decoded. It is set even when no piece was made.
    currentResource = resource;
    s_problem = made ? std::string() : why;
    if (!made && problem)
        *problem = why;
    return made;
}

const std::string& loadProblem()
{
    return s_problem;
}

std::string converterProblem()
{
    return s_device ? s_device->converterProblem() : std::string();
}

std::string outputProblem()
{
    return s_device ? s_device->outputProblem() : std::string();
}

bool isMusicName(std::string_view name)
{
    return Core::isMusicName(name);
}

void play()
{
    s_player.play();
}

bool stop()
{
    return s_player.stop();
}

bool togglePause()
{
    return s_player.togglePause();
}

bool seek(float seconds)
{
    return s_player.seek(seconds);
}

float getPosition()
{
    return s_player.getPosition();
}

float getLength()
{
    return s_player.getLength();
}

void setLoop(float start, float end)
{
    s_player.setLoop(start, end);
}

void clearLoop()
{
    s_player.clearLoop();
}

void setTempo(int beatsPerMinute)
{
    s_tempo = beatsPerMinute;
}

int getTempo()
{
    return s_tempo;
}

float getBeatsPerSecond()
{
    return static_cast<float>(s_tempo / 60.0);
}

float getSecondsPerBeat()
{
    // At 120 beats per minute this is 1 / 2 = 0.5 seconds; a tempo of 0 gives infinity.
    return static_cast<float>(1.0 / (s_tempo / 60.0));
}

float getSecondsPerHalfBeat()
{
    return getSecondsPerBeat() / 2;
}

float getSecondsPerQuarterBeat()
{
    return getSecondsPerBeat() / 4;
}

float getSecondsPerEighthBeat()
{
    return getSecondsPerBeat() / 8;
}

float getSecondsPer16thBeat()
{
    return getSecondsPerBeat() / 16;
}

float getSecondsPer32ndBeat()
{
    return getSecondsPerBeat() / 32;
}

}
