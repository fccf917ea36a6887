#pragma once

// The package's memory total as the writer adds it up: the same charges the
// player makes, from the same size plans, in the player's read order.

#include "core/Node.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Writer {

// One charge in the order the player makes it.
struct Charge {
    int line = 0;
    // The charge's name as the player's message gives it ("bone \"elbow\"").
    std::string what;
    std::uint64_t bytes = 0;
    // Particle records take what room is left instead of passing the total.
    bool yields = false;
    // Held besides `bytes` only while it is made (a picture's decoding
    // buffers, a font's glyph bitmaps): both must fit then.
    std::uint64_t transient = 0;
};

// What the player charges for the node alone (its children say their own),
// at the description's line.
void addNodeCharges(const Core::Node& node, int line, std::vector<Charge>& charges);
// The node and every node below it, pre-order, within the stream's depth.
void addTreeCharges(const Core::Node& root, int line, std::vector<Charge>& charges);

// The sum of the charges as the player would hold them.
std::uint64_t heldBytes(const std::vector<Charge>& charges);
// The first charge past the total (its bytes and transient bytes together),
// null when they all fit; `held` gets what the package would hold in all
// (saturating).
const Charge* firstPastTheTotal(const std::vector<Charge>& charges, std::uint64_t& held);

}
