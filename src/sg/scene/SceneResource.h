#pragma once

#include "core/CreatorRegistry.h"
#include "core/Resource.h"

#include <cstdint>
#include <istream>
#include <ostream>

namespace SG {

// The package resource "scenes.sg": a version header and the whole scene
// library. Reading fills SG::SceneLibrary; writing stores what it holds.
class SceneResource : public Core::Resource {
public:
    static constexpr const char* kName = "scenes.sg";
    // After the meshes (1000) that the scenes name, before the track.
    static constexpr std::int32_t kLoadOrder = 10000;

    SceneResource();

    // The resource record under the name "scenes.sg" whatever it held, then
    // readContents.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    // What follows the resource record: "SCEN", the version byte 16, the
    // flags byte 0, then the library. Throws "unable to read scene
    // resource" for a wrong or cut magic or a cut header,
    // "unsupported scene resource version", "unsupported scene resource
    // flags" (the version is tested first), the reading classes' messages,
    // or "unable to read scene resource" when the stream ends inside the
    // library; scenes read before a failure stay in the library.
    void readContents(std::istream& in);
    void writeContents(std::ostream& out) const;

private:
    // As last read or written; zero while a read has not got them all.
    mutable Core::ResourceHeader m_header;
};

using SceneResourceCreator = Core::TypedCreator<SceneResource>;

}
