#include "sg/particles/Particles.h"

#include "rend/Renderer.h"
#include "sg/NodeDrawing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace SG {

Particles::Particles()
{
    m_particles.reserve(1024);
    setDrawable(true);
    markTransparent();
}

void Particles::setMesh(const Core::Ref<Mesh>& mesh)
{
    m_mesh = mesh;
    if (mesh)
        clearTransparent();
    else
        markTransparent();
}

bool Particles::fartherFirst(const Particle& a, const Particle& b)
{
    // NaN would break the strict weak order the sort needs.
    const auto key = [](float depth) { return std::isnan(depth) ? -std::numeric_limits<float>::infinity() : depth; };
    return key(a.viewDepth) > key(b.viewDepth);
}

void Particles::render(Rend::Renderer& renderer)
{
    const Math::Plane& nearPlane = renderer.getFrustum().plane(Vis::Frustum::kNear);
    for (Particle& particle : m_particles)
        particle.viewDepth = nearPlane.distance(particle.position);
    std::sort(m_particles.begin(), m_particles.end(), &Particles::fartherFirst);
    drawParticles(renderer, *this);
}

}
