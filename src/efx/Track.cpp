/*
 * Keeps a track's tempo as an ordinary integer variable in its own map, looked up by name on each
 * call, so getBPM and setBPM work on whatever the map holds at that moment.
 */
#include "efx/Track.h"

#include "params/Variable.h"

namespace EFX {

namespace {

constexpr std::int32_t kDefaultBPM = 60;

Core::IntegerVariable* findBPM(const Core::VariableMap& map)
{
    // Null both for a missing entry and for one of another kind.
    return dynamic_cast<Core::IntegerVariable*>(map.find("BPM").get());
}

}

Track::Track()
{
    Core::Ref<Core::IntegerVariable> bpm(new Core::IntegerVariable);
    add("BPM", bpm, "Beats per minute");
    bpm->setConstant(true);
    bpm->setReinitOnChange(false);
    bpm->setHidden(false);
    bpm->setValue(kDefaultBPM);
}

std::int32_t Track::getBPM() const
{
    const Core::IntegerVariable* bpm = findBPM(*this);
    return bpm ? bpm->value() : kDefaultBPM;
}

void Track::setBPM(std::int32_t bpm)
{
    if (bpm <= 0)
        return;
    if (Core::IntegerVariable* variable = findBPM(*this))
        variable->setValue(bpm);
}

Sequence::Sequence()
{
    setName("Sequence");
}

}
