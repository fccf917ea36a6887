#pragma once

// The package's memory total as the writer adds it up: the same charges the
// player makes, from the same size plans, in the player's read order.

#include "core/Node.h"
#include "writer/RenderConfig.h"

#include <cstdint>
#include <string>
#include <vector>

namespace SG {
class Mesh;
class Scene;
}

namespace Writer {

// One charge in the order the player makes it.
struct Charge {
    int line = 0;
    // The charge's name as the player's message gives it ("bone \"elbow\"").
    std::string what;
    std::uint64_t bytes = 0;
    // Particle records take what room is left instead of passing the total,
    // in whole units of this many bytes.
    bool yields = false;
    // Held besides `bytes` only while it is made (a picture's decoding
    // buffers, a font's glyph bitmaps): both must fit then.
    std::uint64_t transient = 0;
    std::uint64_t unit = 1;
};

// What the player charges for the node alone (its children say their own)
// and, for a scene node, its controllers, at the description's line: what
// reading makes, then what linking makes.
void addNodeCharges(const Core::Node& node, int line, std::vector<Charge>& charges);
// The node and every node below it, within the stream's depth, as the
// player reads and links a tree: every read charge first, children before
// their parent and a node's controllers before its own fields, then what
// linking makes, pre-order.
void addTreeCharges(const Core::Node& root, int line, std::vector<Charge>& charges);
// A scene as the player reads it: its tree, then its camera switches.
void addSceneCharges(const SG::Scene& scene, int line, std::vector<Charge>& charges);
// A mesh as its resource builds it (and as the scenes' controllers grew it).
void addMeshCharges(const SG::Mesh& mesh, int line, std::vector<Charge>& charges);
// The render section's textures as the player reads "renderer.rend", in
// the lines' order, at their lines: an image texture's charge is the one of
// `imageTextures` at its line (PlayerLibraries::imageTextureCharges), an
// internal texture's and a render target's their classes' plans.
void addRenderTextureCharges(const RenderConfig& config, const std::vector<Charge>& imageTextures,
                             std::vector<Charge>& charges);

// The sum of the charges as the player would hold them.
std::uint64_t heldBytes(const std::vector<Charge>& charges);
// The first charge past the total (its bytes and transient bytes together),
// null when they all fit; `held` gets what the package would hold in all
// (saturating).
const Charge* firstPastTheTotal(const std::vector<Charge>& charges, std::uint64_t& held);

}
