#include "writer/MemoryCount.h"

#include "core/MemoryTotal.h"
#include "core/Ref.h"
#include "sg/particles/Particles.h"

#include <algorithm>
#include <limits>

namespace Writer {

namespace {

void addTree(const Core::Node& node, int line, std::vector<Charge>& charges, int depth)
{
    // Trees were read within the stream's depth limit.
    if (depth > Core::Node::kMaxStreamDepth)
        return;
    addNodeCharges(node, line, charges);
    for (const Core::Ref<Core::Node>& child : node.getChildren())
        if (child)
            addTree(*child, line, charges, depth + 1);
}

}

void addNodeCharges(const Core::Node& node, int line, std::vector<Charge>& charges)
{
    if (const std::uint64_t bytes = node.chargedBytes())
        charges.push_back(Charge{line, node.chargeName(), bytes, dynamic_cast<const SG::Particles*>(&node) != nullptr});
}

void addTreeCharges(const Core::Node& root, int line, std::vector<Charge>& charges)
{
    addTree(root, line, charges, 0);
}

const Charge* firstPastTheTotal(const std::vector<Charge>& charges, std::uint64_t& held)
{
    constexpr std::uint64_t kLimit = Core::MemoryTotal::kLimit;
    held = 0;
    const Charge* first = nullptr;
    for (const Charge& charge : charges) {
        const std::uint64_t room = kLimit - std::min(held, kLimit);
        if (charge.yields) {
            held += std::min(charge.bytes, room);
            continue;
        }
        const std::uint64_t needed = charge.transient > std::numeric_limits<std::uint64_t>::max() - charge.bytes
                                         ? std::numeric_limits<std::uint64_t>::max()
                                         : charge.bytes + charge.transient;
        if (!first && needed > room)
            first = &charge;
        // Saturates: a sum past any memory reads as past the total.
        held = charge.bytes > std::numeric_limits<std::uint64_t>::max() - held ? std::numeric_limits<std::uint64_t>::max()
                                                                             : held + charge.bytes;
    }
    return first;
}

std::uint64_t heldBytes(const std::vector<Charge>& charges)
{
    std::uint64_t held = 0;
    firstPastTheTotal(charges, held);
    return held;
}

}
