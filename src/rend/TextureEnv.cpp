/*
 * Streams the state of a texture unit as bare values in one fixed order. Nothing in the body tags
 * a field, so read and write must list the members in the same order, and a change to one list
 * needs the same change in the other.
 */
#include "rend/TextureEnv.h"

#include "rend/StreamFields.h"

namespace Rend {

void TextureEnv::read(std::istream& in)
{
    Core::readI32(in, m_mode);
    Core::readU16(in, m_wrapFlags);
    Core::readI32(in, m_texGen);
    // A vector whose four floats do not all arrive keeps the value it had.
    for (Math::Vector4* v : {&m_planeS, &m_planeT, &m_planeR, &m_planeQ, &m_color, &m_environmentColor})
        readVector4(in, *v);
    // These take 64 bytes; with 10 for the three leading fields and 96 for the six vectors, the
    // body comes to 170.
    for (std::int32_t* v : {&m_combineRGB, &m_combineAlpha, &m_source0RGB, &m_source0Alpha, &m_source1RGB,
                            &m_source1Alpha, &m_source2RGB, &m_source2Alpha, &m_operand0RGB,
                            &m_operand0Alpha, &m_operand1RGB, &m_operand1Alpha, &m_operand2RGB,
                            &m_operand2Alpha, &m_rgbScale, &m_alphaScale})
        Core::readI32(in, *v);
}

void TextureEnv::write(std::ostream& out) const
{
    Core::writeI32(out, m_mode);
    Core::writeU16(out, m_wrapFlags);
    Core::writeI32(out, m_texGen);
    for (const Math::Vector4* v : {&m_planeS, &m_planeT, &m_planeR, &m_planeQ, &m_color, &m_environmentColor})
        writeVector4(out, *v);
    for (const std::int32_t* v : {&m_combineRGB, &m_combineAlpha, &m_source0RGB, &m_source0Alpha,
                                  &m_source1RGB, &m_source1Alpha, &m_source2RGB, &m_source2Alpha,
                                  &m_operand0RGB, &m_operand0Alpha, &m_operand1RGB, &m_operand1Alpha,
                                  &m_operand2RGB, &m_operand2Alpha, &m_rgbScale, &m_alphaScale})
        Core::writeI32(out, *v);
}

}
