/*
 * Reads the input as an LWO file twice: through LwoReader, whose layers are checked link by link,
 * and then through the mesh import. Layers form a list joined by next, and polygons of each layer
 * index the surfaces of the first, which is why checkLayer gets both. A broken rule aborts, and no
 * exception is caught here.
 */
#include "MeshCheck.h"
#include "sg/mesh/LwoReader.h"

#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Every link of a layer that comes back lands inside its list.
void checkLayer(const SG::LwoLayer& layer, const SG::LwoLayer& first)
{
    const std::size_t points = layer.points.count();
    require(layer.points.normals.size() == points);
    for (const SG::LwoPolygon& polygon : layer.polygons) {
        require(polygon.count <= 3);
        // Widened before adding, so a large first cannot wrap in a narrower type.
        require(std::size_t(polygon.first) + polygon.count <= layer.corners.size());
        require(polygon.surface == SG::kLwoNone || polygon.surface < first.surfaces.size());
        // A FACE polygon must have a surface; other types may go without.
        require(polygon.type != SG::lwoId("FACE") || polygon.surface != SG::kLwoNone);
        require(polygon.textureMap == SG::kLwoNone || polygon.textureMap < layer.vertexMaps.size());
        for (std::size_t k = 0; k < polygon.count; ++k) {
            const SG::LwoCorner& corner = layer.corner(polygon, k);
            require(corner.point < points);
            // The entry indexes the vertex map chosen by the polygon, and must lead back to the
            // corner's own point.
            if (corner.mapEntry != SG::kLwoNone) {
                require(polygon.textureMap != SG::kLwoNone);
                const SG::LwoVertexMap& map = layer.vertexMaps[polygon.textureMap];
                require(corner.mapEntry < map.count() && map.dimension >= 2);
                require(map.points[corner.mapEntry] == corner.point);
            }
            // Here the corner, not the polygon, chooses the map.
            if (corner.polygonMap != SG::kLwoNone) {
                require(corner.polygonMap < layer.polygonMaps.size());
                const SG::LwoPolygonMap& map = layer.polygonMaps[corner.polygonMap];
                require(corner.polygonMapEntry < map.entries.size() && map.dimension >= 2);
                require(map.entries[corner.polygonMapEntry].point == corner.point);
            }
        }
    }
    for (const SG::LwoVertexMap& map : layer.vertexMaps) {
        // Values lie flat, dimension per point: 5 points of dimension 2 need 10.
        require(map.values.size() == map.count() * map.dimension);
        for (const std::uint32_t point : map.points)
            require(point < points);
    }
    for (const std::uint32_t slot : layer.points.maps)
        require(slot == SG::kLwoNone || slot < layer.vertexMaps.size());
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto first = SG::LwoReader::readMemory("fuzz.lwo", data, size);
    for (const SG::LwoLayer* layer = first.get(); layer; layer = layer->next.get())
        checkLayer(*layer, *first);
    // Gives up ownership, so it must follow the loop, which borrows raw pointers into the list.
    SG::LwoReader::free(std::move(first));
    // The import, with every derived data the resource can ask for.
    MeshCheck::readResource("fuzz.lwo", data, size, 0x1dc);
    return 0;
}
