#pragma once

#include "core/Ref.h"
#include "core/Resource.h"
#include "core/FrequencyBands.h"

#include <string>
#include <string_view>

namespace Music {

// The music: one piece from the bytes of a package resource, whose heard
// position in seconds is the clock of the show. Every operation is safe
// before init and after shutdown; without a device a loaded piece can still
// be positioned (and pulled by hand through the player's channel).

// Opens the default audio output, or SDL's dummy driver; when neither opens
// the position keeps time by the clock all the same.
void init();
// Closes the output and frees the piece; currentResource keeps its bytes.
void shutdown();
// Refreshes the 512-value spectrum (Music::getSpectrum) from what is heard;
// it keeps its values while nothing plays.
void update();

// MP3 or Ogg Vorbis, told apart by content; the flag is kept for callers
// (a stream is always made). Frees the piece loaded before. Returns whether
// a piece was made from the bytes.
// When no piece was made and problem is given, it says why.
// It lets no resource's bytes go, whichever way the package was read: once
// it returns, no piece decodes the bytes of the resource loaded before (when
// another), nor of this one when no piece was made, so a caller whose read
// lets bytes go (the player, Core::QBCFormat::setReleasesReadData) may let
// theirs go then.
bool load(Core::Ref<Core::Resource> resource, bool stream = true, std::string* problem = nullptr);
// Why the last load made no piece, as load says it; empty when it made one
// or before any load.
const std::string& loadProblem();
// Why the loaded piece plays unheard, keeping time by the clock: its
// converter to the output cannot be made. Empty when it converts, on the
// dummy driver, and without a piece or an output.
std::string converterProblem();
// Why SDL's dummy driver stands in (or no output at all), with SDL's reason; empty when the output asked for
// (dummy too) opened.
std::string outputProblem();

// The package resources that the player takes as music: those whose name
// holds ".mp3" or ".ogg", as written (the last one plays).
bool isMusicName(std::string_view name);

// From the beginning. The operations below return whether a loaded piece
// took them (false without one, though the silent clock still follows them).
void play();
bool stop();
// Pauses, or resumes where the pause (or a seek made during it) left off.
bool togglePause();
bool seek(float seconds);
// The heard position, moving smoothly between device callbacks. While no
// piece is loaded it is a silent clock: play starts it at 0, stop and the
// pause hold it, seek sets it, and it advances in real time, so a show
// without music still plays and ends. Loading or shutting down holds it at 0.
// Once a piece that does not loop is heard to its end, the position goes on
// from there on that clock, so a track longer than its music still ends:
// stop, the pause and seeks past the piece act on the clock then, and a seek
// into the piece plays it again from there. A seek past the end of a piece
// that does not loop goes to that clock whether or not the end was heard
// (running if the piece played), and counts as taken.
float getPosition();
float getLength();
// Loops [start, end] seconds, clamped to the piece, seamlessly; also loops
// the whole piece at its end from then on, even after clearLoop.
void setLoop(float start, float end);
void clearLoop();

void setTempo(int beatsPerMinute);
int getTempo();
float getBeatsPerSecond();
float getSecondsPerBeat();
float getSecondsPerHalfBeat();
float getSecondsPerQuarterBeat();
float getSecondsPerEighthBeat();
float getSecondsPer16thBeat();
float getSecondsPer32ndBeat();

// The resource whose bytes the piece plays; kept until the process ends.
extern Core::Ref<Core::Resource> currentResource;

}
