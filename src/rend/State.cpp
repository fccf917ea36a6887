/*
 * Turns render states into stream bodies and back. Each derived read and write calls the State
 * version first for the enabled byte, then handles its own fields. The two must keep the same
 * order and widths, because no field names are written and one field out of step shifts those
 * after it. Textures and programs go out as names and are looked up while reading, so they have to
 * be loaded before the states that use them.
 */
#include "rend/State.h"

#include "core/CreatorRegistry.h"
#include "rend/Renderer.h"
#include "rend/StreamFields.h"
#include "rend/TextureLibrary.h"

namespace Rend {

void State::read(std::istream& in)
{
    // The byte is kept as a number, and isEnabled takes any non-zero value as on.
    Core::readU8(in, m_enabled);
}

void State::write(std::ostream& out) const
{
    Core::writeU8(out, m_enabled);
}

void AlphaState::read(std::istream& in)
{
    State::read(in);
    Core::readI32(in, m_compareFunction);
    Core::readF32(in, m_reference);
}

void AlphaState::write(std::ostream& out) const
{
    State::write(out);
    Core::writeI32(out, m_compareFunction);
    Core::writeF32(out, m_reference);
}

void BlendState::read(std::istream& in)
{
    State::read(in);
    // The reserved byte has to be consumed even though the state only carries it; without this
    // read the separate flag would take its value.
    Core::readU8(in, m_reserved);
    Core::readU8(in, m_separate);
    Core::readI32(in, m_sourceColor);
    Core::readI32(in, m_destinationColor);
    // The alpha factors are streamed whether or not the separate flag is set, so the body has one
    // fixed layout.
    Core::readI32(in, m_sourceAlpha);
    Core::readI32(in, m_destinationAlpha);
    Core::readI32(in, m_equation);
    readVector4(in, m_color);
}

void BlendState::write(std::ostream& out) const
{
    State::write(out);
    Core::writeU8(out, m_reserved);
    Core::writeU8(out, m_separate);
    Core::writeI32(out, m_sourceColor);
    Core::writeI32(out, m_destinationColor);
    Core::writeI32(out, m_sourceAlpha);
    Core::writeI32(out, m_destinationAlpha);
    Core::writeI32(out, m_equation);
    writeVector4(out, m_color);
}

void CullState::read(std::istream& in)
{
    State::read(in);
    Core::readU8(in, m_twoSidedLighting);
    Core::readI32(in, m_cullFace);
    Core::readI32(in, m_frontFace);
}

void CullState::write(std::ostream& out) const
{
    State::write(out);
    Core::writeU8(out, m_twoSidedLighting);
    Core::writeI32(out, m_cullFace);
    Core::writeI32(out, m_frontFace);
}

void FogState::read(std::istream& in)
{
    State::read(in);
    Core::readF32(in, m_start);
    Core::readF32(in, m_end);
    Core::readF32(in, m_density);
    // The colour stands between the floats and the two indices, in the stream as in the class.
    readVector4(in, m_color);
    Core::readI32(in, m_mode);
    Core::readI32(in, m_hint);
}

void FogState::write(std::ostream& out) const
{
    State::write(out);
    Core::writeF32(out, m_start);
    Core::writeF32(out, m_end);
    Core::writeF32(out, m_density);
    writeVector4(out, m_color);
    Core::writeI32(out, m_mode);
    Core::writeI32(out, m_hint);
}

void LogicOpState::read(std::istream& in)
{
    State::read(in);
    Core::readI32(in, m_operation);
}

void LogicOpState::write(std::ostream& out) const
{
    State::write(out);
    Core::writeI32(out, m_operation);
}

void MaterialState::read(std::istream& in)
{
    State::read(in);
    // Indices are stored unchecked; one outside its table still survives being read and written
    // again.
    Core::readI32(in, m_face);
    Core::readI32(in, m_colorMaterial);
    readVector4(in, m_ambient);
    readVector4(in, m_diffuse);
    readVector4(in, m_specular);
    readVector4(in, m_emission);
    Core::readF32(in, m_shininess);
}

void MaterialState::write(std::ostream& out) const
{
    State::write(out);
    Core::writeI32(out, m_face);
    Core::writeI32(out, m_colorMaterial);
    writeVector4(out, m_ambient);
    writeVector4(out, m_diffuse);
    writeVector4(out, m_specular);
    writeVector4(out, m_emission);
    Core::writeF32(out, m_shininess);
}

void PolygonState::read(std::istream& in)
{
    State::read(in);
    Core::readI32(in, m_mode);
    Core::readI32(in, m_face);
    Core::readI32(in, m_shadeModel);
}

void PolygonState::write(std::ostream& out) const
{
    State::write(out);
    Core::writeI32(out, m_mode);
    Core::writeI32(out, m_face);
    Core::writeI32(out, m_shadeModel);
}

void StencilState::read(std::istream& in)
{
    State::read(in);
    Core::readI32(in, m_compareFunction);
    Core::readI32(in, m_reference);
    Core::readU32(in, m_mask);
    // Carried along only, but it lies between the mask and the three operations, so skipping it
    // would shift those.
    Core::readI32(in, m_reserved);
    Core::readI32(in, m_failOperation);
    Core::readI32(in, m_depthFailOperation);
    Core::readI32(in, m_passOperation);
}

void StencilState::write(std::ostream& out) const
{
    State::write(out);
    Core::writeI32(out, m_compareFunction);
    Core::writeI32(out, m_reference);
    Core::writeU32(out, m_mask);
    Core::writeI32(out, m_reserved);
    Core::writeI32(out, m_failOperation);
    Core::writeI32(out, m_depthFailOperation);
    Core::writeI32(out, m_passOperation);
}

// Starts with an environment of its own, so getTextureEnv is filled on a new state until a caller
// sets another or none.
TextureState::TextureState() : State(StateKind::Texture, false), m_textureEnv(new TextureEnv)
{
}

void TextureState::read(std::istream& in)
{
    State::read(in);
    m_samplerName = Core::readString(in);
    Core::readI32(in, m_unit);
    // The name is resolved once, here. A texture added to the library later under this name is not
    // picked up by this state.
    m_texture = TextureLibrary::instance()->find(Core::readString(in));
    // Replaces the environment made by the constructor; changes made to that one before the read
    // are lost to this state.
    m_textureEnv = Core::readObject<TextureEnv>(in);
}

void TextureState::write(std::ostream& out) const
{
    State::write(out);
    Core::writeString(out, m_samplerName);
    Core::writeI32(out, m_unit);
    // Having no texture is written as an empty name, which keeps the string field present for the
    // reader.
    Core::writeString(out, m_texture ? m_texture->getName() : std::string());
    // A state whose environment was taken away still writes a readable body.
    Core::writeObject(out, m_textureEnv ? m_textureEnv : Core::Ref<TextureEnv>(new TextureEnv));
}

void ZBufferState::read(std::istream& in)
{
    State::read(in);
    Core::readU8(in, m_depthWrite);
    Core::readI32(in, m_compareFunction);
}

void ZBufferState::write(std::ostream& out) const
{
    State::write(out);
    Core::writeU8(out, m_depthWrite);
    Core::writeI32(out, m_compareFunction);
}

void ProgramState::read(std::istream& in)
{
    State::read(in);
    // The name is read before the renderer is tested, so the stream moves past it even when there
    // is no renderer to search.
    const std::string name = Core::readString(in);
    // Without a renderer the state ends up with no program. The name itself is not kept, so
    // writing the state again then gives an empty name.
    m_program = Renderer::instance ? Renderer::instance->findProgram(name) : nullptr;
}

void ProgramState::write(std::ostream& out) const
{
    State::write(out);
    Core::writeString(out, m_program ? m_program->getName() : std::string());
}

}
