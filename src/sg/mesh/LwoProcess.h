#pragma once

#include "sg/mesh/LwoObject.h"

#include <string>
#include <vector>

namespace SG {

namespace LwoProcess {

// Post-processes one freshly read layer against the file's tags and
// surfaces: checks its indices, computes polygon and point normals, assigns
// surfaces ("Default" for a face without one, added when missing), generates
// projection maps, links texture and discontinuous maps, triangulates,
// computes the bounds and moves transparent polygons after the opaque ones.
// False when a polygon names a point the layer lacks, or when its triangles
// would be too many to index.
bool processLayer(LwoLayer& layer, const std::vector<std::string>& tags, std::vector<LwoSurface>& surfaces);

}

}
