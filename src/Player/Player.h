#pragma once

#include "core/Package.h"
#include "core/Ref.h"
#include "core/Resource.h"
#include "efx/Track.h"
#include "rend/ApplicationAdapter.h"

#include <string>

// The application, which is the renderer itself: it loads "demo.qbc" (or
// "demo.qbz") from the working folder under a progress bar, starts the
// music and plays the track "track.efx" at the music's position until the
// track's end or the release of Escape.
class Player : public Rend::ApplicationAdapter {
public:
    static constexpr const char* kPackageName = "demo.qbc";
    static constexpr const char* kCompressedName = "demo.qbz";
    static constexpr const char* kTrackName = "track.efx";
    static constexpr int kQuitKey = 27;

    // Hands every package resource whose name holds ".mp3" or ".ogg" to the
    // music; the last one wins. Made for the player, whose package read lets
    // bytes go: a candidate that a later one replaces, or that does not
    // decode, lets its bytes go then (one that plays from them only,
    // Core::Resource::playsFromData, as the read kept those).
    struct MusicPicker {
        void operator()(const Core::Ref<Core::Resource>& resource) const;
    };

    // What the player says on standard error once the music is picked, when
    // the package's music (the last one picked) does not load, with the
    // decoder's reason; empty when it loads or there is none.
    static std::string musicProblem();

    // Full screen 1024 by 768, title "Player"; no window yet.
    Player();

    // Start-up: keeps the libraries loaded now (the GL driver's) to the
    // end, registers the classes, makes the libraries, reads the package
    // (each resource's bytes going right after its own read, but the music
    // candidates'), picks the music (the candidates not chosen, or that do
    // not decode, let theirs go), takes and initialises the track, starts
    // the music at the track's start. Failures throw. A directory named like
    // the plain package counts as none. Escape or a close during the read
    // ends it after the resource being read, and the window then closes as
    // after Escape.
    void onInit() override;
    // Every step is safe when its start-up step never ran: the window's
    // close calls this also when onInit threw.
    void onShutdown() override;
    // At the music position; closes the window once it reaches the track's
    // end, at once without a track.
    void onUpdate(float time) override;
    // Back on the window first, whatever target the last frame ended on.
    void onRender() override;
    void onKeyUp(int key) override;
    void onResize(int width, int height) override;

    // Empty until start-up found a track, and again after shutdown.
    const Core::Ref<EFX::Track>& getTrack() const { return m_track; }
    // The package read, held until shutdown: what it read stays in the
    // libraries while it lasts, and leaves them with it. Once start-up is
    // over only the music's resource holds its bytes.
    const Core::Ref<Core::QBCFormat>& getPackage() const { return m_package; }

private:
    Core::Ref<EFX::Track> m_track;
    Core::Ref<Core::QBCFormat> m_package;
};
