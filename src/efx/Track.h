#pragma once

#include "core/CreatorRegistry.h"
#include "efx/Node.h"

#include <cstdint>

namespace EFX {

// The root of an effects track. The application updates and renders it
// whatever its own range, and reads the range to seek and end the music.
class Track : public virtual Node {
public:
    // Declares "BPM", an integer variable, 60.
    Track();

    void init() override {}
    void release() override {}

    // 60 when the map holds no integer "BPM" (a stored track may carry
    // another kind under the name); setBPM then does nothing.
    std::int32_t getBPM() const;
    // Values <= 0 are ignored.
    void setBPM(std::int32_t bpm);
};

// Groups effects: it only passes update and render on to its active
// children.
class Sequence : public Node {
public:
    // Named "Sequence"; a stored name replaces it.
    Sequence();

    void init() override {}
    void release() override {}
};

using TrackCreator = Core::TypedCreator<Track>;
using SequenceCreator = Core::TypedCreator<Sequence>;

}
