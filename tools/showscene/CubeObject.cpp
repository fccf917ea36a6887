#include "showscene/CubeObject.h"

#include "lwo/LwoWriter.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace ShowScene {

namespace {

using Lwo::LwoPoint;

// A face by its outward normal and its right and up as seen from outside,
// in LightWave's left-handed axes (x right, y up, z away from the viewer),
// as a modeller's file has them: the front faces the viewer at -z.
struct Face {
    LwoPoint normal;
    LwoPoint right;
    LwoPoint up;
    bool side;
};

constexpr std::array<Face, 6> kFaces{{
    {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, true},
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, true},
    {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, true},
    {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}, true},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, false},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}, false},
}};

// Bottom left, top left, top right, bottom right as (right, up) signs:
// clockwise seen from outside, LightWave's front.
constexpr float kCorners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};

LwoPoint corner(const Face& face, float a, float b)
{
    return {face.normal.x + a * face.right.x + b * face.up.x, face.normal.y + a * face.right.y + b * face.up.y,
            face.normal.z + a * face.right.z + b * face.up.z};
}

}

std::string cubeObject()
{
    std::vector<LwoPoint> points;
    std::vector<std::vector<std::uint32_t>> quads;
    std::vector<Lwo::LwoMapEntry> uv;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> surfaces;
    for (const Face& face : kFaces) {
        std::vector<std::uint32_t> quad;
        for (const auto& [a, b] : kCorners) {
            const auto point = static_cast<std::uint32_t>(points.size());
            points.push_back(corner(face, a, b));
            quad.push_back(point);
            // The picture's left edge at the face's left, its top at the top.
            if (face.side)
                uv.push_back({point, 0, {(a + 1) / 2, (b + 1) / 2}});
        }
        surfaces.emplace_back(static_cast<std::uint32_t>(quads.size()), face.side ? 0 : 1);
        quads.push_back(quad);
    }

    Lwo::LwoWriter w;
    w.tags({kSidesSurface, kCapsSurface}).layer();
    w.points(points);
    w.vertexMap("TXUV", 2, "UV", uv);
    w.polygons("FACE", quads);
    w.polygonTags("SURF", surfaces);
    // A UV block: the picture lies as the map named in the block says.
    Lwo::LwoImageBlock picture;
    picture.vertexMap = "UV";
    w.surface({kSidesSurface, 0.0f, 0.0f, {picture}});
    w.surface({kCapsSurface, 0.0f, 0.0f, {}});
    return w.form();
}

}
