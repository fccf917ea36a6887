/*
 * Turns nodes, scenes, meshes and render-section textures into one flat list of charges, then
 * walks the list to find how much is held and which charge first passes Core::MemoryTotal::kLimit.
 * The add functions append to the caller's vector, and their order matters because a yielding
 * charge takes the room left by those before it. Trees are walked twice, for reading and for
 * linking, and addPhase decides which bytes belong to which walk.
 */
#include "writer/MemoryCount.h"

#include "core/MemoryTotal.h"
#include "core/Ref.h"
#include "rend/Framebuffer.h"
#include "rend/InternalTexture.h"
#include "sg/Controller.h"
#include "sg/Node.h"
#include "sg/mesh/Mesh.h"
#include "sg/particles/Particles.h"
#include "sg/scene/Scene.h"

#include <algorithm>
#include <limits>

namespace Writer {

namespace {

enum class Phase { Read, Link };

// A charge of zero bytes is dropped, so it leaves no entry in the list.
void add(std::vector<Charge>& charges, Charge charge)
{
    if (charge.bytes)
        charges.push_back(std::move(charge));
}

// The node's own charges of one phase and its controllers'.
void addPhase(const Core::Node& node, int line, Phase phase, std::vector<Charge>& charges)
{
    const auto* sceneNode = dynamic_cast<const SG::Node*>(&node);
    const auto* particles = dynamic_cast<const SG::Particles*>(&node);
    // A controller falls in one phase or the other by chargesWhenLinked, so the call with false
    // and the later one with true count it once between them.
    const auto controllers = [&](bool linked) {
        if (sceneNode)
            for (const Core::Ref<SG::Controller>& controller : sceneNode->getControllers())
                if (controller && controller->chargesWhenLinked() == linked)
                    add(charges, Charge{line, controller->chargeName(), controller->chargedBytes()});
    };
    if (phase == Phase::Read) {
        // A node's controllers are read before the fields of its kind.
        controllers(false);
        // Particle records are reserved when the emitters are linked.
        const std::uint64_t records = particles ? particles->recordBytes() : 0;
        // The records come back as a charge of their own in the Link phase: of 1000 charged bytes
        // with 800 of records, 200 are added here. The subtraction is unsigned and relies on
        // recordBytes not exceeding chargedBytes.
        add(charges, Charge{line, node.chargeName(), node.chargedBytes() - records});
        return;
    }
    if (particles) {
        Charge records{line, node.chargeName(), particles->recordBytes(), true};
        records.unit = sizeof(SG::Particle);
        add(charges, std::move(records));
    }
    controllers(true);
}

// Children are read within their parent's record, before its fields.
void addRead(const Core::Node& node, int line, std::vector<Charge>& charges, int depth)
{
    // Trees were read within the stream's depth limit.
    if (depth > Core::Node::kMaxStreamDepth)
        return;
    for (const Core::Ref<Core::Node>& child : node.getChildren())
        if (child)
            addRead(*child, line, charges, depth + 1);
    addPhase(node, line, Phase::Read, charges);
}

void addLink(const Core::Node& node, int line, std::vector<Charge>& charges, int depth)
{
    if (depth > Core::Node::kMaxStreamDepth)
        return;
    addPhase(node, line, Phase::Link, charges);
    for (const Core::Ref<Core::Node>& child : node.getChildren())
        if (child)
            addLink(*child, line, charges, depth + 1);
}

}

void addNodeCharges(const Core::Node& node, int line, std::vector<Charge>& charges)
{
    addPhase(node, line, Phase::Read, charges);
    addPhase(node, line, Phase::Link, charges);
}

void addTreeCharges(const Core::Node& root, int line, std::vector<Charge>& charges)
{
    addRead(root, line, charges, 0);
    addLink(root, line, charges, 0);
}

void addSceneCharges(const SG::Scene& scene, int line, std::vector<Charge>& charges)
{
    if (scene.getRoot())
        addTreeCharges(*scene.getRoot(), line, charges);
    // Also runs for a scene without a root, which then adds this charge alone.
    add(charges, Charge{line, scene.chargeName(), scene.chargedBytes()});
}

void addMeshCharges(const SG::Mesh& mesh, int line, std::vector<Charge>& charges)
{
    add(charges, Charge{line, mesh.chargeName(), mesh.chargedBytes()});
}

void addRenderTextureCharges(const RenderConfig& config, const std::vector<Charge>& imageTextures,
                             std::vector<Charge>& charges)
{
    for (const RenderTexture& texture : config.textures) {
        switch (texture.kind) {
        case RenderTexture::Kind::Image:
            // Matches by description line, so both lists must number lines alike; an image without
            // a match adds nothing.
            for (const Charge& charge : imageTextures)
                if (charge.line == texture.line)
                    charges.push_back(charge);
            break;
        case RenderTexture::Kind::Internal:
            add(charges, Charge{texture.line, Rend::InternalTexture::chargeName(texture.name),
                                Rend::InternalTexture::storageBytes(texture.width, texture.height,
                                                                    kInternalTextureFilter)});
            break;
        case RenderTexture::Kind::Target:
            add(charges, Charge{texture.line, Rend::Framebuffer::chargeName(texture.name),
                                Rend::Framebuffer::bytesFor(texture.width, texture.height, kTargetMipmaps)});
            break;
        }
    }
}

const Charge* firstPastTheTotal(const std::vector<Charge>& charges, std::uint64_t& held)
{
    constexpr std::uint64_t kLimit = Core::MemoryTotal::kLimit;
    held = 0;
    const Charge* first = nullptr;
    for (const Charge& charge : charges) {
        // Clamping held keeps the unsigned subtraction from wrapping once the sum is past the
        // limit; room is then 0.
        const std::uint64_t room = kLimit - std::min(held, kLimit);
        if (charge.yields) {
            const std::uint64_t unit = std::max<std::uint64_t>(charge.unit, 1);
            // Room is rounded down to whole units: with 100 bytes left and a unit of 32, a charge
            // of 320 holds 96. Such a charge cannot pass the limit, so it is never the one
            // returned.
            held += std::min(charge.bytes, room - room % unit);
            continue;
        }
        // Transient bytes count in the test but not in held: with 100 bytes left, 60 plus 50
        // transient is past the total, yet held grows by 60. The sum is capped because a wrapped
        // one would look small.
        const std::uint64_t needed = charge.transient > std::numeric_limits<std::uint64_t>::max() - charge.bytes
                                         ? std::numeric_limits<std::uint64_t>::max()
                                         : charge.bytes + charge.transient;
        // The walk continues after the first hit so that held covers the whole list. The pointer
        // refers into charges and lasts while that vector is unchanged.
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
    // A plain sum of bytes would not do, since what a yielding charge holds depends on the charges
    // before it.
    std::uint64_t held = 0;
    firstPastTheTotal(charges, held);
    return held;
}

}
