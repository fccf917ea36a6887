/*
 * Melts a mesh around the box given by Center and Size: vertices are pushed outward across the
 * melt axis, then moved along it up to a limit. The settings are read once per apply, after which
 * each vertex is handled alone. The work starts from the positions the mesh holds at the call and
 * writes over them, with no rest copy kept.
 */
#include "sg/controllers/MeltController.h"

#include "math/Scalar.h"
#include "sg/controllers/ControllerVariables.h"
#include "sg/controllers/MeshDeformer.h"
#include "sg/mesh/Mesh.h"

#include <cmath>

namespace SG {

namespace CV = ControllerVariables;

namespace {

// The melt component and the two plane components of each Axis.
struct MeltAxes {
    int m;
    int u;
    int v;
};

MeltAxes meltAxes(int axis)
{
    switch (axis) {
    case 0:
        return {2, 0, 1};
    case 1:
        return {1, 0, 2};
    default:
        return {0, 2, 1};
    }
}

float sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

}

MeltController::MeltController()
{
    setTypeName("Melt");
    CV::declareInteger(*this, "Axis", "axis", 1, true);
    CV::declareInteger(*this, "Neg Axis", "neg axis", 0, true);
    CV::declareFloat(*this, "Vis Value", "vis value", 0.0f);
    CV::declareFloat(*this, "Bulge", "bulge", 0.0f);
    CV::declareFloat(*this, "YBR", "ybr", 0.0f);
    CV::declareFloat(*this, "ZBR", "zbr", 0.0f);
    CV::declareVector3(*this, "Center", "position", Math::Vector3(0, 0, 0));
    CV::declareVector3(*this, "Size", "scale", Math::Vector3(1, 1, 1));
}

void MeltController::apply(float t)
{
    Mesh* mesh = deformedMesh(*this);
    if (!mesh)
        return;
    const MeltAxes axes = meltAxes(Math::clamp(CV::evaluateInteger(*this, "Axis", t), 0, 2));
    const bool neg = CV::evaluateInteger(*this, "Neg Axis", t) > 0;
    // A divisor below, so it is kept above 0.
    const float vis = Math::max(CV::evaluateFloat(*this, "Vis Value", t), 0.000001f);
    const float ybr = CV::evaluateFloat(*this, "YBR", t);
    const float zbr = CV::evaluateFloat(*this, "ZBR", t);
    const float bulge = CV::evaluateFloat(*this, "Bulge", t);
    const Math::Vector3 center = CV::evaluateVector3(*this, "Center", t);
    const Math::Vector3 size = CV::evaluateVector3(*this, "Size", t);

    const float sMax = Math::max(Math::max(size.x, size.y), size.z);
    const Math::Vector3 lo = center - size;
    const Math::Vector3 hi = center + size;
    const int m = axes.m, u = axes.u, w = axes.v;
    const float rim = std::hypot(hi[u] - center[u], hi[w] - center[w]);
    const float spread = bulge * ybr;
    const Math::Vector3 ones(1, 1, 1), zero(0, 0, 0);

    for (Vertex& vertex : mesh->getVertices()) {
        const Math::Vector3 p = vertex.position;
        Math::Vector3 d = p - center;
        Math::Vector3 q = p;
        if (d == zero)
            d = ones;
        if (q == zero)
            q = ones;
        const float l = d.length();
        // Makes the push equally long at any distance: with sMax 2, an offset of length 4 gives kk
        // 0.5, so at spread 1 a component of 2 becomes 3.
        const float kk = Math::abs(l) > 0.000001f ? sMax / l : 0.0f;
        q[u] = d[u] + sign(d[u]) * Math::abs(d[u] * kk) * spread + center[u];
        q[w] = d[w] + sign(d[w]) * Math::abs(d[w] * kk) * spread + center[w];
        // Vertices already below the floor spread but skip the move along the melt axis, whatever
        // Neg Axis says.
        if (p[m] < lo[m] + zbr) {
            vertex.position = q;
            continue;
        }
        float e = std::hypot(q[u] - center[u], q[w] - center[w]);
        float f = rim - e;
        if (f < 0.0f)
            f = 0.0f;
        // With rim 5 and vis 0.5, a vertex at distance 3 gets 2 / 0.5 + 3 = 7; with vis 2 it gets
        // 4. At the rim both give 5.
        e = f / vis + e;
        if (neg) {
            q[m] = q[m] - e * bulge;
            if (q[m] <= lo[m])
                q[m] = lo[m];
            // The two tests together stop at the higher of lo and lo + zbr.
            if (q[m] <= lo[m] + zbr)
                q[m] = lo[m] + zbr;
        } else {
            q[m] = q[m] + e * bulge;
            if (q[m] >= hi[m])
                q[m] = hi[m];
            // Here the lower of hi and hi + zbr holds, so a positive zbr leaves the ceiling at hi.
            if (q[m] >= hi[m] + zbr)
                q[m] = hi[m] + zbr;
        }
        vertex.position = q;
    }
}

}
