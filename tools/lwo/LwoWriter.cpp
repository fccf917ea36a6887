/*
 * Builds the bytes of a LightWave object in memory, most significant byte first. The small calls
 * append to one byte string and return the writer, so they chain. Opening a chunk or sub-chunk
 * writes a zero size and remembers its place, and end() fills in the size of the one opened last,
 * so the calls must pair up like brackets. The larger methods write whole chunks from these parts,
 * and form() puts the file header in front once nothing is open.
 */
#include "lwo/LwoWriter.h"

#include <cstring>
#include <stdexcept>

namespace Lwo {

LwoWriter& LwoWriter::id(const std::string& four)
{
    // Another length would shift everything after it, as a reader takes exactly four bytes.
    if (four.size() != 4)
        throw std::logic_error("an LWO identifier has four characters: " + four);
    m_bytes += four;
    return *this;
}

LwoWriter& LwoWriter::u1(unsigned value)
{
    m_bytes.push_back(static_cast<char>(value & 0xFF));
    return *this;
}

LwoWriter& LwoWriter::u2(unsigned value)
{
    // u1 keeps only the low 8 bits, so no mask is needed here: 0x1234 becomes 12 34.
    return u1(value >> 8).u1(value);
}

LwoWriter& LwoWriter::u4(std::uint32_t value)
{
    return u2(value >> 16).u2(value & 0xFFFF);
}

LwoWriter& LwoWriter::f4(float value)
{
    std::uint32_t bits;
    // The float's bits are copied unchanged, so 1.0f is written as 3F 80 00 00.
    std::memcpy(&bits, &value, sizeof bits);
    return u4(bits);
}

LwoWriter& LwoWriter::vec(float x, float y, float z)
{
    return f4(x).f4(y).f4(z);
}

LwoWriter& LwoWriter::vx(std::uint32_t index)
{
    // A first byte of FF marks the four-byte form, so the two-byte form has to stop below 0xFF00:
    // 0xFEFF is written as FE FF, but 0xFF00 as FF 00 FF 00.
    return index < 0xFF00 ? u2(index) : vx4(index);
}

LwoWriter& LwoWriter::vx4(std::uint32_t index)
{
    // The marker leaves 24 bits for the index: 0x12345 becomes FF 01 23 45.
    return u1(0xFF).u1(index >> 16).u2(index & 0xFFFF);
}

LwoWriter& LwoWriter::s0(const std::string& text)
{
    m_bytes += text;
    // The terminator counts towards the even length: "abc" takes 3 + 1 = 4 bytes, while "ab" needs
    // a second zero to reach 4.
    m_bytes.push_back('\0');
    if (text.size() % 2 == 0)
        m_bytes.push_back('\0');
    return *this;
}

LwoWriter& LwoWriter::raw(const std::string& bytes)
{
    m_bytes += bytes;
    return *this;
}

LwoWriter& LwoWriter::chunk(const std::string& name)
{
    id(name);
    m_open.push_back({m_bytes.size(), 4});
    return u4(0);
}

LwoWriter& LwoWriter::sub(const std::string& name)
{
    id(name);
    m_open.push_back({m_bytes.size(), 2});
    return u2(0);
}

LwoWriter& LwoWriter::end()
{
    if (m_open.empty())
        throw std::logic_error("no open LWO chunk");
    const Open open = m_open.back();
    m_open.pop_back();
    // The size counts what follows the size field, not the identifier or the field itself.
    const std::size_t size = m_bytes.size() - open.sizeAt - open.sizeBytes;
    if (open.sizeBytes == 2 && size > 0xFFFF)
        throw std::logic_error("LWO sub-chunk too large");
    for (std::size_t i = 0; i < open.sizeBytes; ++i)
        m_bytes[open.sizeAt + i] = static_cast<char>((size >> (8 * (open.sizeBytes - 1 - i))) & 0xFF);
    // Padding comes after the size is stored, so this chunk does not count it, but an enclosing
    // chunk does, because it closes later.
    if (size % 2 != 0)
        m_bytes.push_back('\0');
    return *this;
}

std::string LwoWriter::form(const std::string& type) const
{
    if (!m_open.empty())
        throw std::logic_error("an LWO chunk is still open");
    LwoWriter header;
    // The form's size includes its four-character type: 100 bytes of chunks give 104.
    header.id("FORM").u4(static_cast<std::uint32_t>(m_bytes.size() + 4)).id(type);
    return header.m_bytes + m_bytes;
}

LwoWriter& LwoWriter::tags(const std::vector<std::string>& names)
{
    chunk("TAGS");
    for (const std::string& name : names)
        s0(name);
    return end();
}

LwoWriter& LwoWriter::layer(std::uint16_t number, const std::string& name)
{
    return chunk("LAYR").u2(number).u2(0).vec(0, 0, 0).s0(name).end();
}

LwoWriter& LwoWriter::points(const std::vector<LwoPoint>& list)
{
    chunk("PNTS");
    for (const LwoPoint& p : list)
        vec(p);
    return end();
}

LwoWriter& LwoWriter::polygons(const std::string& type, const std::vector<std::vector<std::uint32_t>>& list)
{
    chunk("POLS").id(type);
    for (const std::vector<std::uint32_t>& polygon : list) {
        u2(static_cast<unsigned>(polygon.size()));
        for (const std::uint32_t index : polygon)
            vx(index);
    }
    return end();
}

LwoWriter& LwoWriter::polygonTags(const std::string& kind,
                                  const std::vector<std::pair<std::uint32_t, std::uint16_t>>& entries)
{
    chunk("PTAG").id(kind);
    for (const auto& [polygon, tag] : entries)
        vx(polygon).u2(tag);
    return end();
}

LwoWriter& LwoWriter::vertexMap(const std::string& kind, std::uint16_t dimension, const std::string& name,
                                const std::vector<LwoMapEntry>& entries)
{
    chunk("VMAP").id(kind).u2(dimension).s0(name);
    // A reader steps through the entries by the dimension, so each entry must hold exactly that
    // many values.
    for (const LwoMapEntry& entry : entries) {
        vx(entry.point);
        for (const float value : entry.values)
            f4(value);
    }
    return end();
}

LwoWriter& LwoWriter::polygonMap(const std::string& kind, std::uint16_t dimension, const std::string& name,
                                 const std::vector<LwoMapEntry>& entries)
{
    chunk("VMAD").id(kind).u2(dimension).s0(name);
    for (const LwoMapEntry& entry : entries) {
        // The polygon index ties the values to this point in this one polygon, unlike a vertexMap
        // entry.
        vx(entry.point).vx(entry.polygon);
        for (const float value : entry.values)
            f4(value);
    }
    return end();
}

LwoWriter& LwoWriter::surface(const LwoSurfaceDesc& desc)
{
    chunk("SURF").s0(desc.name).s0("");
    sub("COLR").vec(0.8f, 0.8f, 0.8f).vx(0).end();
    sub("TRAN").f4(desc.transparency).vx(0).end();
    sub("ADTR").f4(desc.additiveTransparency).vx(0).end();
    for (const LwoImageBlock& block : desc.blocks) {
        sub("BLOK");
        // IMAP stays open while CHAN and ENAB are nested in it, and the bare end() closes it; TMAP
        // works the same way. PROJ and what follows belong to BLOK itself.
        sub("IMAP").s0("\x80");
        sub("CHAN").id("COLR").end();
        sub("ENAB").u2(1).end();
        end();
        sub("TMAP");
        sub("CNTR").vec(block.centre).vx(0).end();
        sub("SIZE").vec(block.size).vx(0).end();
        sub("ROTA").vec(0, 0, 0).vx(0).end();
        sub("CSYS").u2(0).end();
        end();
        sub("PROJ").u2(block.projection).end();
        sub("AXIS").u2(block.axis).end();
        sub("IMAG").vx(1).end();
        // This sub-chunk only names the map and has a two-byte size; the chunk of the same name
        // from vertexMap() holds the values.
        if (!block.vertexMap.empty())
            sub("VMAP").s0(block.vertexMap).end();
        end();
    }
    return end();
}

}
