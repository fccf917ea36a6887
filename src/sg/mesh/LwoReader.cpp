/*
 * Turns the bytes of an LWO2 object, from memory or a C file, into a linked list of layers and
 * hands each one to the post-processing step. A byte source counts the position, a cursor over it
 * decodes big-endian values up to a movable limit, and the parser narrows that limit to the chunk
 * or sub-chunk in hand. Failure is sticky: once a read falls short or a code is set, the handlers
 * stop storing and parsing ends with that result. Tags and surfaces are gathered for the whole
 * file, so post-processing waits until the last chunk has been read.
 */
#include "sg/mesh/LwoReader.h"

#include "sg/mesh/LwoProcess.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <utility>

namespace SG {

namespace LwoReader {

namespace {

// Stands for a size that could not be learnt. As the largest 64-bit value it lets the range checks
// in read and seek pass, leaving the end to be found by fread.
constexpr std::uint64_t kUnknownSize = std::numeric_limits<std::uint64_t>::max();

// The bytes of a memory block or of a C file stream, with the position
// counted here so that both behave alike.
class Source {
public:
    // Keeps the pointer only, so the block must outlive the source.
    Source(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    // Measures the stream by seeking to its end, then rewinds. The stream stays the caller's to
    // close.
    explicit Source(std::FILE* file) : m_file(file)
    {
        // A stream whose size cannot be learnt is read until it ends.
        if (std::fseek(file, 0, SEEK_END) == 0) {
            const long end = std::ftell(file);
            // ftell gives -1 on failure, which would turn into a huge size if it were cast, so the
            // unknown size is kept instead.
            if (end >= 0)
                m_size = static_cast<std::uint64_t>(end);
        }
        // m_position starts at 0, so the stream has to stand there too; a failed rewind marks the
        // source as failed.
        if (std::fseek(file, 0, SEEK_SET) != 0)
            m_failed = true;
    }

    std::uint64_t size() const { return m_size; }
    std::uint64_t position() const { return m_position; }
    bool ended() const { return m_ended || (m_file && std::feof(m_file)); }
    bool failed() const { return m_failed || (m_file && std::ferror(m_file)); }

    // All n bytes, or false with the end or error flag set.
    bool read(void* out, std::size_t n)
    {
        // Written as a subtraction so that a large n cannot overflow a sum. It cannot wrap either,
        // because read and seek keep m_position at or below m_size.
        if (n > m_size - m_position) {
            m_ended = true;
            return false;
        }
        if (m_file) {
            const std::size_t got = std::fread(out, 1, n, m_file);
            // Counts the bytes that really arrived, so the position stays in step with the stream
            // even after a partial read.
            m_position += got;
            return got == n;
        }
        std::memcpy(out, m_data + m_position, n);
        m_position += n;
        return true;
    }

    // Moves to an absolute position. Going exactly to the size is allowed; going past it sets the
    // end flag and leaves the position where it was.
    void seek(std::uint64_t position)
    {
        if (position > m_size) {
            m_ended = true;
            return;
        }
        // fseek takes a long, which has 32 bits on some platforms, so a larger offset is refused
        // rather than cut off by the cast.
        if (m_file && (position > static_cast<std::uint64_t>(LONG_MAX) ||
                       std::fseek(m_file, static_cast<long>(position), SEEK_SET) != 0)) {
            m_failed = true;
            return;
        }
        m_position = position;
    }

private:
    const std::uint8_t* m_data = nullptr;
    std::FILE* m_file = nullptr;
    std::uint64_t m_size = kUnknownSize;
    std::uint64_t m_position = 0;
    bool m_ended = false;
    bool m_failed = false;
};

// Big-endian element reads that never pass the limit, the end of the chunk
// or sub-chunk being read. A read that would pass it reads nothing, yields 0
// and marks the cursor short; every later read yields 0 too.
class Cursor {
public:
    explicit Cursor(Source& source) : m_source(source), m_limit(source.size()) {}

    std::uint64_t position() const { return m_source.position(); }
    std::uint64_t limit() const { return m_limit; }
    void setLimit(std::uint64_t limit) { m_limit = limit; }
    // Bytes left before the limit, and 0 once the cursor is short, which ends the loops that run
    // while bytes remain. The min gives 0 rather than a wrapped huge number if the position is
    // past the limit.
    std::uint64_t remaining() const { return m_short ? 0 : m_limit - std::min(m_limit, position()); }
    bool isShort() const { return m_short; }
    void markShort() { m_short = true; }
    void seek(std::uint64_t position) { m_source.seek(position); }

    // Skipping beyond the limit moves nothing and marks the cursor short, just as a read would.
    void skip(std::uint64_t n)
    {
        if (n > remaining())
            m_short = true;
        else
            m_source.seek(position() + n);
    }

    std::uint8_t u1()
    {
        std::uint8_t b[1] = {0};
        take(b, 1);
        return b[0];
    }

    std::uint16_t u2()
    {
        std::uint8_t b[2] = {0, 0};
        take(b, 2);
        return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
    }

    std::uint32_t u4()
    {
        std::uint8_t b[4] = {0, 0, 0, 0};
        take(b, 4);
        // Widened before shifting: a byte of 0x80 or more shifted left by 24 would not fit in the
        // int it is promoted to.
        return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
    }

    LwoId id() { return u4(); }

    // Reads the four bytes as an integer first, which settles the byte order, then copies the bits
    // into a float: 3F 80 00 00 gives 1.0.
    float f4()
    {
        const std::uint32_t bits = u4();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    Math::Vector3 vec12()
    {
        // Read into named values because the order in which constructor arguments are evaluated is
        // unspecified, and x, y and z must come off the source in that order.
        const float x = f4();
        const float y = f4();
        const float z = f4();
        return Math::Vector3(x, y, z);
    }

    // Two bytes, or 0xFF and three more bytes holding a 24-bit index.
    std::uint32_t vx()
    {
        // The bytes 01 2C give 300, and FF 01 00 00 gives 65536. The short form ends at 0xFEFF,
        // since a first byte of 0xFF selects the long one.
        const std::uint8_t first = u1();
        if (first != 0xFF)
            return std::uint32_t(first) << 8 | u1();
        // Read in a statement of its own, because the operands of | have no fixed order and this
        // byte comes before the other two.
        const std::uint32_t high = u1();
        return high << 16 | u2();
    }

    // Bytes up to a 0 byte, padded to an even size.
    std::string s0()
    {
        std::string text;
        for (;;) {
            const char c = static_cast<char>(u1());
            // A text that reaches the limit without a 0 byte ends here too, with the cursor short,
            // so callers check ok() before keeping it.
            if (m_short || c == '\0')
                break;
            text.push_back(c);
        }
        // The 0 byte counts towards the size: "ab" takes 3 bytes and one of padding, "abc" takes 4
        // and none, and an empty text takes 2.
        if (text.size() % 2 == 0)
            u1();
        return text;
    }

private:
    // The one place where element reads reach the source, so the limit and the sticky short state
    // are enforced here for all of them.
    void take(std::uint8_t* out, std::size_t n)
    {
        if (m_short)
            return;
        if (n > remaining() || !m_source.read(out, n)) {
            m_short = true;
            // A failed file read may have filled part of the buffer; clearing it keeps the promise
            // that a short read yields 0.
            std::memset(out, 0, n);
        }
    }

    Source& m_source;
    std::uint64_t m_limit;
    bool m_short = false;
};

constexpr LwoId kForm = lwoId("FORM");
constexpr LwoId kLwo2 = lwoId("LWO2");
constexpr LwoId kFace = lwoId("FACE");
constexpr LwoId kBone = lwoId("BONE");
// Upper bound on the corners of a layer, low enough for a polygon's first corner index to fit in
// 32 bits.
constexpr std::size_t kMaxCorners = 0xFFFFFFF0u;

// An image map's PROJ as the file stores it (0 planar, 1 cylindrical,
// 2 spherical, 3 cubic, 4 front projection, 5 UV), in the codes the map
// generator takes (1 planar, 2 cubic, 3 cylindrical, 4 spherical); front
// projection, UV and unknown codes generate no map (0).
constexpr std::size_t kStoredProjections = 6;
constexpr std::uint16_t kProjectionCodes[] = {1, 3, 4, 2, 0, 0};
static_assert(std::size(kProjectionCodes) == kStoredProjections);

// Stored 1 gives 3 and stored 3 gives 2; a number beyond the table, such as 9, gives 0 and so no
// generated map.
std::uint16_t projectionCode(std::uint16_t stored)
{
    return stored < std::size(kProjectionCodes) ? kProjectionCodes[stored] : 0;
}

// AXIS as stored (0 X, 1 Y, 2 Z) in the generator's codes (1 X, 2 Y, 3 Z);
// an unknown axis is 0, which the generator takes as none of them.
std::uint16_t axisCode(std::uint16_t stored)
{
    return stored < 3 ? static_cast<std::uint16_t>(stored + 1) : 0;
}

// Surface sub-chunks of a value and an envelope index.
struct SurfaceValue {
    LwoId id;
    LwoValueEnvelope LwoSurface::*field;
};

// Pairs each id with the member it fills, so readSurfaceSubChunk can handle them all with one
// loop. Another sub-chunk of the same layout needs only a row here.
constexpr SurfaceValue kSurfaceValues[] = {
    {lwoId("DIFF"), &LwoSurface::diffuse},
    {lwoId("LUMI"), &LwoSurface::luminosity},
    {lwoId("SPEC"), &LwoSurface::specular},
    {lwoId("TRAN"), &LwoSurface::transparency},
    {lwoId("GLOS"), &LwoSurface::glossiness},
    {lwoId("SHRP"), &LwoSurface::sharpness},
    {lwoId("BUMP"), &LwoSurface::bump},
    {lwoId("RSAN"), &LwoSurface::reflectionSeamAngle},
    {lwoId("RBLR"), &LwoSurface::reflectionBlur},
    {lwoId("RIND"), &LwoSurface::refractiveIndex},
    {lwoId("TBLR"), &LwoSurface::transparencyBlur},
    {lwoId("CLRH"), &LwoSurface::colourHighlights},
    {lwoId("CLRF"), &LwoSurface::colourFilter},
    {lwoId("ADTR"), &LwoSurface::additiveTransparency},
};

// Surface sub-chunks that hold a single 16-bit word, stored as read.
struct SurfaceWord {
    LwoId id;
    std::uint16_t LwoSurface::*field;
};

constexpr SurfaceWord kSurfaceWords[] = {
    {lwoId("SIDE"), &LwoSurface::sidedness},
    {lwoId("RFOP"), &LwoSurface::reflectionOptions},
    {lwoId("TROP"), &LwoSurface::transparencyOptions},
};

// Envelope curve kinds and the count of their SPAN parameters.
struct SpanKind {
    LwoId id;
    int parameters;
};

// LINE and STEP have no parameters but still need their rows: readSpan fails the whole object on a
// kind that is not listed.
constexpr SpanKind kSpanKinds[] = {
    {lwoId("TCB "), 3}, {lwoId("HERM"), 2}, {lwoId("BEZI"), 2},
    {lwoId("BEZ2"), 4}, {lwoId("LINE"), 0}, {lwoId("STEP"), 0},
};

// Used once, in this order: parse, then finish only if parse gave kSuccess. Chunk handlers return
// nothing and report trouble through m_result or the cursor's short state, which readChunk turns
// into a result code.
class Parser {
public:
    explicit Parser(Source& source) : m_source(source), m_in(source) {}

    // kSuccess when the whole form was read.
    int parse();
    // Whether parse found no "FORM" of type "LWO2" at the start.
    bool notLwo2() const { return m_notLwo2; }
    bool hasLayer() const { return m_first != nullptr; }
    // Post-processes and names the layers; the first one, or none.
    std::unique_ptr<LwoLayer> finish(const std::string& name);

private:
    // Covers both ways to fail, a code set by a handler and a read that ran out. Handlers test it
    // before storing what they read, since after a short read the values are just zeros.
    bool ok() const { return m_result == kSuccess && !m_in.isShort(); }
    // Keeps the first code, so a later failure cannot hide the original cause.
    void fail(int code)
    {
        if (m_result == kSuccess)
            m_result = code;
    }

    int readChunk(std::uint64_t formEnd);
    void handleChunk(LwoId id);
    LwoLayer* newLayer();
    LwoLayer* currentLayer();

    // Calls handle(id) for each sub-chunk (u2 size, padded to even) up to
    // the current limit, with the limit set to the sub-chunk's end; leaves
    // the position after it.
    template <class Handle>
    void forEachSubChunk(Handle&& handle);

    void readTags();
    void readLayer();
    void readPoints();
    void readBounds();
    void readVertexMap();
    void readPolygonMap();
    void readPolygons();
    void readPolygonTags();
    void readSurface();
    void readSurfaceSubChunk(LwoSurface& surface, LwoId id);
    void readBlock(LwoSurface& surface);
    void readBlockHeader(LwoTextureBlock& block);
    void readTextureMapping(LwoTextureMapping& mapping);
    void readImageMapSubChunk(LwoTextureBlock& block, LwoId id);
    void readProceduralSubChunk(LwoTextureBlock& block, LwoId id);
    void readGradientSubChunk(LwoGradient& gradient, LwoId id);
    void readClip();
    void readEnvelope();
    void readSpan(LwoEnvelope& envelope);

    LwoValueEnvelope valueEnvelope()
    {
        LwoValueEnvelope v;
        v.value = m_in.f4();
        v.envelope = m_in.vx();
        return v;
    }

    LwoVectorEnvelope vectorEnvelope()
    {
        LwoVectorEnvelope v;
        v.value = m_in.vec12();
        v.envelope = m_in.vx();
        return v;
    }

    // The same source that m_in reads from. It is kept here as well because its end and error
    // flags decide the result code in readChunk.
    Source& m_source;
    Cursor m_in;
    int m_result = kSuccess;
    // Owns the whole list, each layer holding the next one; m_last merely points at the tail,
    // where new layers are attached and chunk data goes.
    std::unique_ptr<LwoLayer> m_first;
    LwoLayer* m_last = nullptr;
    // Set while the current layer is one a TAGS chunk made and no LAYR,
    // PNTS or POLS has filled yet: the next LAYR takes it over.
    bool m_tagsMadeLayer = false;
    bool m_notLwo2 = false;
    // Tags and surfaces belong to the file, not to a layer. They collect here and move to the
    // first layer in finish.
    std::vector<std::string> m_tags;
    std::vector<LwoSurface> m_surfaces;
};

// Checks the 12-byte form header, then reads chunks until the end of the form; bytes after that
// are not looked at.
int Parser::parse()
{
    const LwoId form = m_in.id();
    const std::uint32_t formSize = m_in.u4();
    const LwoId type = m_in.id();
    if (m_in.isShort() || form != kForm || type != kLwo2) {
        // kGenericFailure also stands for a chunk outside any layer, so this flag is what lets
        // read() tell the two apart.
        m_notLwo2 = true;
        return kGenericFailure;
    }
    // The form's size leaves out its id and the size field, hence the 8: a size of 100 ends the
    // form at 108. The sum is made in 64 bits so that a size near the 32-bit maximum does not
    // wrap.
    const std::uint64_t formEnd = 8 + std::uint64_t(formSize);
    while (m_in.position() < formEnd) {
        const int result = readChunk(formEnd);
        if (result != kSuccess)
            return result;
    }
    // Polygon maps were appended in file order; from here on the one read last comes first. This
    // has to precede finish, which passes the layers on to processing.
    for (LwoLayer* layer = m_first.get(); layer; layer = layer->next.get())
        std::reverse(layer->polygonMaps.begin(), layer->polygonMaps.end());
    return kSuccess;
}

// Reads one chunk and leaves the position at the next one. Whatever the handler leaves unread is
// passed over, so handlers may stop early and unknown chunks need no code.
int Parser::readChunk(std::uint64_t formEnd)
{
    m_in.setLimit(formEnd);
    const LwoId id = m_in.id();
    const std::uint32_t size = m_in.u4();
    if (m_in.isShort())
        return m_source.failed() ? kFileError : kEndOfFile;
    const std::uint64_t end = m_in.position() + size;
    // Checked before the handler runs, so a chunk that claims more than the form or the data holds
    // is refused without storing part of it.
    if (end > formEnd || end > m_source.size())
        return kEndOfFile;

    // From here on the handler's reads stop at the chunk's end and cannot run into the next
    // header.
    m_in.setLimit(end);
    handleChunk(id);
    int result = m_result;
    if (result == kSuccess && m_in.isShort())
        result = kEndOfFile;
    if (result == kSuccess) {
        // The pad byte of an odd chunk, unless the form ends with the chunk.
        m_in.seek(size % 2 != 0 && end < formEnd ? end + 1 : end);
    }
    // The source's own flags are looked at last and override the handler's code, with a file error
    // winning over an end. This also catches a pad byte that the form promises but the data lacks.
    if (m_source.ended())
        result = kEndOfFile;
    if (m_source.failed())
        result = kFileError;
    return result;
}

void Parser::handleChunk(LwoId id)
{
    switch (id) {
    case lwoId("TAGS"):
        readTags();
        break;
    case lwoId("LAYR"):
        readLayer();
        break;
    case lwoId("PNTS"):
        readPoints();
        break;
    case lwoId("BBOX"):
        readBounds();
        break;
    case lwoId("VMAP"):
        readVertexMap();
        break;
    case lwoId("VMAD"):
        readPolygonMap();
        break;
    case lwoId("POLS"):
        readPolygons();
        break;
    case lwoId("PTAG"):
        readPolygonTags();
        break;
    case lwoId("SURF"):
        readSurface();
        break;
    case lwoId("CLIP"):
        readClip();
        break;
    case lwoId("ENVL"):
        readEnvelope();
        break;
    default:
        break;
    }
}

LwoLayer* Parser::newLayer()
{
    auto layer = std::make_unique<LwoLayer>();
    // Taken before the move, which leaves the local pointer empty.
    LwoLayer* raw = layer.get();
    if (m_last)
        m_last->next = std::move(layer);
    else
        m_first = std::move(layer);
    m_last = raw;
    return raw;
}

// The layer that chunk data goes into. Null, with kGenericFailure set, when no TAGS or LAYR chunk
// has made one yet, so callers must test it.
LwoLayer* Parser::currentLayer()
{
    if (!m_last)
        fail(kGenericFailure);
    return m_last;
}

template <class Handle>
void Parser::forEachSubChunk(Handle&& handle)
{
    // Saved because the limit is narrowed for each sub-chunk. Nested calls work the same way,
    // taking the narrowed limit as their parent's end.
    const std::uint64_t parentEnd = m_in.limit();
    // Every round consumes at least the 6 header bytes or marks the cursor short, so the loop ends
    // even when the sizes are 0.
    while (ok() && m_in.position() < parentEnd) {
        const LwoId id = m_in.id();
        const std::uint16_t size = m_in.u2();
        if (!ok())
            return;
        const std::uint64_t end = m_in.position() + size;
        // A sub-chunk reaching past its parent is treated as cut short, which readChunk reports as
        // kEndOfFile.
        if (end > parentEnd) {
            m_in.markShort();
            return;
        }
        m_in.setLimit(end);
        handle(id);
        m_in.setLimit(parentEnd);
        if (!ok())
            return;
        // Jumps to the end whatever the handler read, adding the pad byte of an odd size unless
        // the parent ends right there.
        m_in.seek(size % 2 != 0 && end < parentEnd ? end + 1 : end);
    }
}

// Appends to the file's tags, so several TAGS chunks form one continuous list.
void Parser::readTags()
{
    // Tags may come before any LAYR. The layer made here gives chunks that follow somewhere to go,
    // even in a file without a LAYR.
    if (!m_last) {
        newLayer();
        m_tagsMadeLayer = true;
    }
    while (ok() && m_in.remaining() > 0) {
        std::string tag = m_in.s0();
        if (ok())
            m_tags.push_back(std::move(tag));
    }
}

void Parser::readLayer()
{
    // Without the takeover, a file starting with TAGS and then LAYR would begin with an empty
    // layer, and the positions in the layer names would shift by one.
    LwoLayer* layer = m_tagsMadeLayer ? m_last : newLayer();
    m_tagsMadeLayer = false;
    layer->number = m_in.u2();
    layer->flags = m_in.u2();
    layer->pivot = m_in.vec12();
    layer->layerName = m_in.s0();
    // The parent index is optional.
    if (m_in.remaining() >= 2)
        layer->parent = m_in.u2();
}

void Parser::readPoints()
{
    LwoLayer* layer = currentLayer();
    if (!layer)
        return;
    m_tagsMadeLayer = false;
    // Each point is three floats, 12 bytes. A remainder is ignored: 40 bytes give 3 points, and
    // readChunk steps over the last 4.
    for (std::uint64_t n = m_in.remaining() / 12; n > 0 && ok(); --n) {
        const Math::Vector3 p = m_in.vec12();
        if (ok())
            layer->points.positions.push_back(p);
    }
}

void Parser::readBounds()
{
    LwoLayer* layer = currentLayer();
    if (!layer)
        return;
    const Math::Vector3 low = m_in.vec12();
    const Math::Vector3 high = m_in.vec12();
    if (ok()) {
        layer->boundsMin = low;
        layer->boundsMax = high;
    }
}

// Values lie flat: in a map that is kept, the entry at position i of points owns dimension values
// starting at i * dimension.
void Parser::readVertexMap()
{
    LwoLayer* layer = currentLayer();
    if (!layer)
        return;
    LwoVertexMap map;
    map.kind = m_in.id();
    map.dimension = m_in.u2();
    map.name = m_in.s0();
    while (ok() && m_in.remaining() > 0) {
        const std::uint32_t point = m_in.vx();
        for (std::uint16_t k = 0; k < map.dimension && ok(); ++k)
            map.values.push_back(m_in.f4());
        // Stored even if the values just ran short, but then ok() is false below and the whole map
        // is dropped.
        map.points.push_back(point);
    }
    if (ok())
        layer->vertexMaps.push_back(std::move(map));
}

void Parser::readPolygonMap()
{
    LwoLayer* layer = currentLayer();
    if (!layer)
        return;
    LwoPolygonMap map;
    map.kind = m_in.id();
    map.dimension = m_in.u2();
    map.name = m_in.s0();
    // At most four values are kept per entry. With a dimension of 6, four are stored and the other
    // 8 bytes skipped, so the next entry still starts at the right place.
    const std::uint16_t held = std::min<std::uint16_t>(map.dimension, 4);
    while (ok() && m_in.remaining() > 0) {
        LwoPolygonMapEntry entry;
        entry.point = m_in.vx();
        entry.polygon = m_in.vx();
        for (std::uint16_t k = 0; k < held; ++k)
            entry.values[k] = m_in.f4();
        m_in.skip(4 * std::uint64_t(map.dimension - held));
        map.entries.push_back(entry);
    }
    if (ok())
        layer->polygonMaps.push_back(std::move(map));
}

// Corners of all polygons share one array in the layer, and each polygon records its first corner
// and its count. Types other than FACE and BONE are passed over whole.
void Parser::readPolygons()
{
    LwoLayer* layer = currentLayer();
    if (!layer)
        return;
    const LwoId type = m_in.id();
    if (type != kFace && type != kBone)
        return;
    m_tagsMadeLayer = false;
    while (ok() && m_in.remaining() > 0) {
        LwoPolygon polygon;
        polygon.type = type;
        // Only the low 10 bits are the count; 0x0403 means 3 corners. Using the upper bits as well
        // would read far too many indices.
        polygon.count = m_in.u2() & 0x3FF;
        if (layer->corners.size() + polygon.count > kMaxCorners) {
            fail(kAllocationError);
            return;
        }
        polygon.first = static_cast<std::uint32_t>(layer->corners.size());
        for (std::uint16_t k = 0; k < polygon.count && ok(); ++k) {
            LwoCorner corner;
            // The index is stored unchecked, because it is only compared with the layer's points
            // in processLayer, once everything has been read.
            corner.point = m_in.vx();
            layer->corners.push_back(corner);
        }
        layer->polygons.push_back(polygon);
    }
}

void Parser::readPolygonTags()
{
    LwoLayer* layer = currentLayer();
    if (!layer)
        return;
    // One kind applies to the whole chunk and is copied into each record, so that records from
    // several PTAG chunks can share one list.
    const LwoId kind = m_in.id();
    while (ok() && m_in.remaining() > 0) {
        LwoPolygonTag tag;
        tag.kind = kind;
        tag.polygon = m_in.vx();
        tag.tag = m_in.u2();
        layer->polygonTags.push_back(tag);
    }
}

// Needs no current layer, unlike the chunks that carry geometry, since surfaces are kept for the
// whole file.
void Parser::readSurface()
{
    LwoSurface surface;
    surface.name = m_in.s0();
    surface.source = m_in.s0();
    forEachSubChunk([&](LwoId id) { readSurfaceSubChunk(surface, id); });
    if (ok())
        m_surfaces.push_back(std::move(surface));
}

// Tries the two tables first and then the ids with a layout of their own. Unknown ids read
// nothing, and forEachSubChunk moves past them.
void Parser::readSurfaceSubChunk(LwoSurface& surface, LwoId id)
{
    for (const SurfaceValue& entry : kSurfaceValues)
        if (entry.id == id) {
            surface.*entry.field = valueEnvelope();
            return;
        }
    for (const SurfaceWord& entry : kSurfaceWords)
        if (entry.id == id) {
            surface.*entry.field = m_in.u2();
            return;
        }
    switch (id) {
    case lwoId("COLR"):
        surface.colour = vectorEnvelope();
        break;
    case lwoId("SMAN"):
        surface.smoothingAngle = m_in.f4();
        break;
    case lwoId("RIMG"):
        surface.reflectionImage = m_in.vx();
        break;
    case lwoId("TIMG"):
        surface.refractionImage = m_in.vx();
        break;
    case lwoId("GLOW"):
        surface.glowType = m_in.u2();
        surface.glowIntensity = valueEnvelope();
        surface.glowSize = valueEnvelope();
        break;
    case lwoId("ALPH"):
        surface.alphaMode = m_in.u2();
        surface.alphaValue = m_in.f4();
        break;
    case lwoId("VCOL"):
        surface.vertexColourIntensity = valueEnvelope();
        surface.vertexColourKind = m_in.id();
        surface.vertexColourMap = m_in.s0();
        break;
    case lwoId("BLOK"):
        readBlock(surface);
        break;
    default:
        break;
    }
}

// The first sub-chunk is the header, and its id is the block's kind, which decides how the ids
// after it are read. AXIS, for one, is translated in an image map but stored as it is in a
// procedural.
void Parser::readBlock(LwoSurface& surface)
{
    LwoTextureBlock block;
    bool hasHeader = false;
    forEachSubChunk([&](LwoId id) {
        if (!hasHeader) {
            hasHeader = true;
            block.kind = id;
            // The limit is the header's end at this point, so the header's own sub-chunks are
            // walked by a nested forEachSubChunk.
            readBlockHeader(block);
            return;
        }
        switch (block.kind) {
        case lwoId("IMAP"):
            readImageMapSubChunk(block, id);
            break;
        case lwoId("PROC"):
            readProceduralSubChunk(block, id);
            break;
        case lwoId("GRAD"):
            readGradientSubChunk(block.gradient, id);
            break;
        // A block of another kind keeps its header, and it is still added to the surface below.
        default:
            break;
        }
    });
    // A block without any sub-chunk has no kind and is dropped.
    if (ok() && hasHeader)
        surface.blocks.push_back(std::move(block));
}

void Parser::readBlockHeader(LwoTextureBlock& block)
{
    block.ordinal = m_in.s0();
    forEachSubChunk([&](LwoId id) {
        switch (id) {
        case lwoId("CHAN"):
            block.channel = m_in.id();
            break;
        case lwoId("ENAB"):
            block.enable = m_in.u2();
            break;
        case lwoId("OPAC"):
            block.opacityType = m_in.u2();
            block.opacity = valueEnvelope();
            break;
        case lwoId("AXIS"):
            block.displacementAxis = m_in.u2();
            break;
        default:
            break;
        }
    });
}

// Shared by image maps and procedurals; both store the result in the block's mapping.
void Parser::readTextureMapping(LwoTextureMapping& mapping)
{
    forEachSubChunk([&](LwoId id) {
        switch (id) {
        case lwoId("CNTR"):
            mapping.centre = vectorEnvelope();
            break;
        case lwoId("SIZE"):
            mapping.size = vectorEnvelope();
            break;
        case lwoId("ROTA"):
            mapping.rotation = vectorEnvelope();
            break;
        case lwoId("OREF"):
            mapping.referenceObject = m_in.s0();
            break;
        case lwoId("FALL"):
            mapping.falloffType = m_in.u2();
            mapping.falloff = vectorEnvelope();
            break;
        case lwoId("CSYS"):
            mapping.coordinateSystem = m_in.u2();
            break;
        default:
            break;
        }
    });
}

void Parser::readImageMapSubChunk(LwoTextureBlock& block, LwoId id)
{
    LwoImageMap& map = block.imageMap;
    switch (id) {
    case lwoId("TMAP"):
        readTextureMapping(block.mapping);
        break;
    case lwoId("PROJ"):
        map.projection = projectionCode(m_in.u2());
        break;
    case lwoId("AXIS"):
        map.axis = axisCode(m_in.u2());
        break;
    case lwoId("IMAG"):
        map.image = m_in.vx();
        break;
    case lwoId("WRAP"):
        map.widthWrap = m_in.u2();
        map.heightWrap = m_in.u2();
        break;
    case lwoId("WRPW"):
        map.wrapWidth = valueEnvelope();
        break;
    case lwoId("WRPH"):
        map.wrapHeight = valueEnvelope();
        break;
    case lwoId("VMAP"):
        map.vertexMap = m_in.s0();
        break;
    case lwoId("AAST"):
        map.antialiasingFlags = m_in.u2();
        map.antialiasingStrength = m_in.f4();
        break;
    case lwoId("PIXB"):
        map.pixelBlending = m_in.u2();
        break;
    case lwoId("STCK"):
        map.stickyFlags = m_in.u2();
        map.stickyTime = m_in.f4();
        break;
    case lwoId("TAMP"):
        map.amplitude = valueEnvelope();
        break;
    default:
        break;
    }
}

void Parser::readProceduralSubChunk(LwoTextureBlock& block, LwoId id)
{
    LwoProcedural& procedural = block.procedural;
    switch (id) {
    case lwoId("TMAP"):
        readTextureMapping(block.mapping);
        break;
    case lwoId("AXIS"):
        procedural.axis = m_in.u2();
        break;
    case lwoId("VALU"):
        for (float& value : procedural.values)
            if (m_in.remaining() >= 4)
                value = m_in.f4();
        break;
    case lwoId("FUNC"):
        procedural.function = m_in.s0();
        // What follows the function name is kept as raw bytes, up to the sub-chunk's end.
        while (ok() && m_in.remaining() > 0)
            procedural.data.push_back(m_in.u1());
        break;
    default:
        break;
    }
}

void Parser::readGradientSubChunk(LwoGradient& gradient, LwoId id)
{
    switch (id) {
    case lwoId("FNAM"):
        gradient.parameter = m_in.s0();
        break;
    case lwoId("INAM"):
        gradient.item = m_in.s0();
        break;
    case lwoId("GRST"):
        gradient.start = m_in.f4();
        break;
    case lwoId("GREN"):
        gradient.end = m_in.f4();
        break;
    case lwoId("GRPT"):
        gradient.repeat = m_in.u2();
        break;
    case lwoId("FKEY"):
        // A key is its input and then one float for each element of output; a partial key at the
        // end marks the cursor short and fails the object.
        while (ok() && m_in.remaining() > 0) {
            LwoGradientKey key;
            key.input = m_in.f4();
            for (float& value : key.output)
                value = m_in.f4();
            gradient.keys.push_back(key);
        }
        break;
    case lwoId("IKEY"):
        while (ok() && m_in.remaining() > 0)
            gradient.interpolations.push_back(m_in.u2());
        break;
    default:
        break;
    }
}

// Clips go to the current layer, so one that comes before any layer fails the object. Only clips
// with a STIL sub-chunk are kept.
void Parser::readClip()
{
    LwoLayer* layer = currentLayer();
    if (!layer)
        return;
    LwoClip clip;
    clip.index = m_in.u4();
    bool still = false;
    forEachSubChunk([&](LwoId id) {
        if (id != lwoId("STIL"))
            return;
        const std::string path = m_in.s0();
        const std::size_t slash = path.rfind('/');
        // Keeps the part after the last '/': "images/wood.tga" becomes "wood.tga", and a path
        // without a slash stays whole.
        clip.image = slash == std::string::npos ? path : path.substr(slash + 1);
        still = true;
    });
    if (ok() && still)
        layer->clips.push_back(std::move(clip));
}

// Keys are appended in file order, and a SPAN applies to the KEY read last before it, so the
// sub-chunks have to be handled in the order they come.
void Parser::readEnvelope()
{
    LwoLayer* layer = currentLayer();
    if (!layer)
        return;
    LwoEnvelope envelope;
    envelope.index = m_in.vx();
    forEachSubChunk([&](LwoId id) {
        switch (id) {
        case lwoId("TYPE"):
            envelope.type[0] = m_in.u1();
            envelope.type[1] = m_in.u1();
            break;
        case lwoId("PRE "):
            envelope.pre = m_in.u2();
            break;
        case lwoId("POST"):
            envelope.post = m_in.u2();
            break;
        case lwoId("KEY "): {
            LwoKey key;
            key.time = m_in.f4();
            key.value = m_in.f4();
            envelope.keys.push_back(key);
            break;
        }
        case lwoId("SPAN"):
            readSpan(envelope);
            break;
        default:
            break;
        }
    });
    if (ok())
        layer->envelopes.push_back(std::move(envelope));
}

void Parser::readSpan(LwoEnvelope& envelope)
{
    // A span describes the curve after a key; before the first key there
    // is nothing to describe.
    if (envelope.keys.empty())
        return;
    const LwoId kind = m_in.id();
    for (const SpanKind& span : kSpanKinds)
        if (span.id == kind) {
            LwoKey& key = envelope.keys.back();
            key.span = kind;
            for (int i = 0; i < span.parameters; ++i)
                key.parameters[static_cast<std::size_t>(i)] = m_in.f4();
            return;
        }
    // Unlike unknown sub-chunks, which are passed over, an unknown curve kind ends the parse with
    // kWrongChunk.
    fail(kWrongChunk);
}

// Gives up ownership of the list, so it works once; afterwards hasLayer is false. If a layer
// fails, none is returned and the parser frees them all when it is destroyed.
std::unique_ptr<LwoLayer> Parser::finish(const std::string& name)
{
    int position = 0;
    for (LwoLayer* layer = m_first.get(); layer; layer = layer->next.get(), ++position) {
        // All layers work on the same surfaces list, so a "Default" added for one is there for the
        // next. That is why tags and surfaces are moved out only after the loop.
        if (!LwoProcess::processLayer(*layer, m_tags, m_surfaces))
            return nullptr;
        // For the name "ship.lwo" the layers become "ship.lwo:0", "ship.lwo:1" and so on, counted
        // by place in the list and not by the number stored in the file.
        layer->name = name + ":" + std::to_string(position);
    }
    if (m_first) {
        m_first->tags = std::move(m_tags);
        m_first->surfaces = std::move(m_surfaces);
    }
    // A member is not moved implicitly on return, and a unique_ptr cannot be copied, so the move
    // is written out.
    return std::move(m_first);
}

// Each failure code: what it means to whoever made the object, and the
// line printError prints.
struct Failure {
    int code;
    const char* problem;
    const char* message;
};

constexpr Failure kFailures[] = {
    {kGenericFailure, "a chunk outside any layer", "ERROR: GENERIC FAILURE"},
    {kWrongChunk, "a malformed chunk", "ERROR: WRONG LWO CHUNK"},
    {kAllocationError, "too large to hold", "ERROR: MEMORY ALLOCATION ERROR"},
    {kEndOfFile, "cut short", "ERROR: END OF FILE"},
    {kFileError, "unreadable", "ERROR: FILE ERROR"},
};
// Returned when no row matches. Its code is never compared, so sharing 0 with kGenericFailure does
// no harm.
constexpr Failure kUnknownFailure{0, "unreadable", "ERROR: UNKNOWN ERROR CONDITION"};

// The reference is to a constant with static lifetime, so callers may hold on to its texts.
const Failure& failure(int code)
{
    for (const Failure& f : kFailures)
        if (f.code == code)
            return f;
    return kUnknownFailure;
}

// Common path of readMemory and readFile: parses, finishes and turns a failure into words. Running
// out of memory is caught here and becomes an ordinary failure.
std::unique_ptr<LwoLayer> read(const std::string& name, Source& source, std::string* problem)
{
    std::string why;
    std::unique_ptr<LwoLayer> first;
    try {
        Parser parser(source);
        const int result = parser.parse();
        if (result != kSuccess)
            why = parser.notLwo2() ? "not a LightWave LWO2 object" : failure(result).problem;
        else if (!parser.hasLayer())
            why = "an object without layers";
        else if (!(first = parser.finish(name)))
            why = "a polygon of a point it lacks, or too many polygons";
    } catch (const std::bad_alloc&) {
        why = failure(kAllocationError).problem;
    }
    // Written on success too, clearing text left from an earlier call.
    if (problem)
        *problem = first ? std::string() : why;
    return first;
}

}

std::unique_ptr<LwoLayer> readMemory(const std::string& name, const void* data, std::size_t size,
                                     std::string* problem)
{
    // A null pointer is accepted with size 0: the header read then fails before touching the data,
    // and the result is the usual "not a LightWave LWO2 object".
    if (!data && size != 0) {
        if (problem)
            *problem = "no data";
        return nullptr;
    }
    Source source(static_cast<const std::uint8_t*>(data), size);
    return read(name, source, problem);
}

std::unique_ptr<LwoLayer> readFile(const std::string& path)
{
    // The deleter closes the file on each way out, after reading has finished; unique_ptr does not
    // call it when fopen gave null.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return nullptr;
    Source source(file.get());
    // Passes no place for a reason, so callers learn only that there is no object, whether the
    // file could not be opened or could not be parsed.
    return read(path, source, nullptr);
}

// Takes the pointer by value, so the caller has to move it in and is left with an empty one.
void free(std::unique_ptr<LwoLayer> first)
{
    first.reset();
}

void printError(int code)
{
    if (code != kSuccess)
        std::printf("%s\n", failure(code).message);
}

}

}
