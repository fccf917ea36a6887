#pragma once

namespace Vis {

class Frustum;

// A bounding volume tested against the view frustum.
class Bounds {
public:
    virtual ~Bounds() = default;
    // True when the volume may be visible; false only when it certainly is not.
    virtual bool isVisible(const Frustum& frustum) const = 0;
};

}
