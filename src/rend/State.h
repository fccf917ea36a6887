/*
 * Defines the render states a shader is made of: plain records of settings with a kind, an enabled
 * flag and fields that start at the defaults given here. The kind links a state to the rest:
 * Shader switches on it to choose the apply call and the class to cast to, and the renderer's
 * default table is indexed by it. Values reach a state through its setters or through read, and
 * neither checks ranges. Cull, material and depth states start enabled, the other kinds disabled.
 * A new class needs its own kind, a matching case in Shader's apply and restore, and a creator
 * alias below.
 */
#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "core/Streamable.h"
#include "math/Vector4.h"
#include "rend/Program.h"
#include "rend/Texture.h"
#include "rend/TextureEnv.h"

#include <cstdint>
#include <string>

namespace Rend {

// The kind of a render state: the index into the renderer's default-state
// table and the choice of its apply operation. Never streamed.
enum class StateKind : std::int32_t {
    // The numbers are written out because they serve as indices and as the sort key of
    // Shader::stateOrder; renumbering changes both.
    Alpha = 0,
    Blend = 1,
    Cull = 2,
    Dither = 3,
    Fog = 4,
    LogicOp = 5,
    Material = 6,
    Polygon = 7,
    Stencil = 8,
    Texture = 9,
    ZBuffer = 10,
    // Last by number, yet placed first in a shader's list and undone last, so Shader treats it
    // apart from the numeric order.
    Program = 11,
};
// One more than the highest kind: 11 + 1 = 12. Raise it together with a new kind, since the kinds
// index a table from 0.
constexpr int kStateKindCount = 12;

// One record of fixed-function settings. States make no GL call: the
// renderer applies them. Every index field selects an entry of a fixed table
// of GL values and is stored as read; the apply skips a call whose index lies
// outside its table.
class State : public Core::Streamable {
public:
    // Set by the constructor and without a setter. Shader casts a state to its concrete class on
    // the strength of this value, so a class must pass its own kind.
    StateKind getKind() const { return m_kind; }
    // Tests for non-zero, not for 1, because read may store another byte. A stored 2 counts as
    // enabled and stays 2 until setEnabled makes it 0 or 1.
    bool isEnabled() const { return m_enabled != 0; }
    void setEnabled(bool enabled) { m_enabled = enabled ? 1 : 0; }

    // The base body is the enabled byte.
    void read(std::istream& in) override;
    // An override has to call this first, as the matching read does, or the enabled byte is
    // missing from the body.
    void write(std::ostream& out) const override;

protected:
    // Protected, so states are built through the derived classes, which supply the matching kind
    // and their default for the flag.
    State(StateKind kind, bool enabled) : m_kind(kind), m_enabled(enabled ? 1 : 0) {}

private:
    StateKind m_kind;
    std::uint8_t m_enabled;
};

// Settings of the alpha test: a compare function and the reference value it compares with.
class AlphaState : public State {
public:
    AlphaState() : State(StateKind::Alpha, false) {}
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    void setCompareFunction(std::int32_t v) { m_compareFunction = v; }
    std::int32_t getCompareFunction() const { return m_compareFunction; }
    // Stored as given, without clamping to the 0 to 1 range of alpha values.
    void setReference(float v) { m_reference = v; }
    float getReference() const { return m_reference; }

private:
    // An index, not a GL constant. Alpha and depth compares have separate entries in StateField,
    // so do not carry an index from one to the other.
    std::int32_t m_compareFunction = 7;
    float m_reference = 0.0f;
};

// Blend factors for colour and alpha, plus the equation. Source and destination factors are named
// through separate StateField tables, so one index need not mean the same factor in both.
class BlendState : public State {
public:
    BlendState() : State(StateKind::Blend, false) {}
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    void setReserved(std::uint8_t v) { m_reserved = v; }
    std::uint8_t getReserved() const { return m_reserved; }
    // Independent of the alpha setters: setting an alpha factor does not turn this on, and turning
    // it off leaves the alpha factors stored.
    void setSeparate(bool v) { m_separate = v ? 1 : 0; }
    bool isSeparate() const { return m_separate != 0; }
    void setSourceColor(std::int32_t v) { m_sourceColor = v; }
    std::int32_t getSourceColor() const { return m_sourceColor; }
    // Writes the same field as setSourceColor, and setDestination likewise shares
    // setDestinationColor's field. Neither touches the alpha factors.
    void setSource(std::int32_t v) { m_sourceColor = v; }
    std::int32_t getSource() const { return m_sourceColor; }
    void setDestinationColor(std::int32_t v) { m_destinationColor = v; }
    std::int32_t getDestinationColor() const { return m_destinationColor; }
    void setDestination(std::int32_t v) { m_destinationColor = v; }
    std::int32_t getDestination() const { return m_destinationColor; }
    void setSourceAlpha(std::int32_t v) { m_sourceAlpha = v; }
    std::int32_t getSourceAlpha() const { return m_sourceAlpha; }
    void setDestinationAlpha(std::int32_t v) { m_destinationAlpha = v; }
    std::int32_t getDestinationAlpha() const { return m_destinationAlpha; }
    // 0 is no equation: the apply leaves the equation as it is.
    void setEquation(std::int32_t v) { m_equation = v; }
    std::int32_t getEquation() const { return m_equation; }
    // Stored only; never sent as the GL blend colour.
    void setColor(const Math::Vector4& v) { m_color = v; }
    Math::Vector4 getColor() const { return m_color; }

private:
    // Starts at 1, not 0, and is streamed back as it was read.
    std::uint8_t m_reserved = 1;
    std::uint8_t m_separate = 0;
    std::int32_t m_sourceColor = 4;
    std::int32_t m_destinationColor = 1;
    std::int32_t m_sourceAlpha = 0;
    std::int32_t m_destinationAlpha = 0;
    std::int32_t m_equation = 1;
    Math::Vector4 m_color{0, 0, 0, 0};
};

// Which faces are culled and which winding counts as front. Enabled by default, so a new cull
// state asks for culling unless it is switched off.
class CullState : public State {
public:
    CullState() : State(StateKind::Cull, true) {}
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    // Kept with the culling settings but separate from the enabled flag: switching culling off
    // does not change this value.
    void setTwoSidedLighting(bool v) { m_twoSidedLighting = v ? 1 : 0; }
    bool isTwoSidedLighting() const { return m_twoSidedLighting != 0; }
    void setCullFace(std::int32_t v) { m_cullFace = v; }
    std::int32_t getCullFace() const { return m_cullFace; }
    void setFrontFace(std::int32_t v) { m_frontFace = v; }
    std::int32_t getFrontFace() const { return m_frontFace; }

private:
    std::uint8_t m_twoSidedLighting = 0;
    std::int32_t m_cullFace = 0;
    std::int32_t m_frontFace = 1;
};

// Has no fields beyond the enabled flag, so the base read and write are enough and the streamed
// body is that single byte.
class DitherState : public State {
public:
    DitherState() : State(StateKind::Dither, false) {}
};

// Fog settings for both families of GL modes: start and end bound linear fog, while density drives
// the exponential ones. The mode index chooses which of them count.
class FogState : public State {
public:
    FogState() : State(StateKind::Fog, false) {}
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    // Nothing keeps start below end. GL's linear fog divides by end minus start, so the two should
    // differ; the defaults 0 and 1 give a range of 1.
    void setStart(float v) { m_start = v; }
    float getStart() const { return m_start; }
    void setEnd(float v) { m_end = v; }
    float getEnd() const { return m_end; }
    void setDensity(float v) { m_density = v; }
    float getDensity() const { return m_density; }
    void setColor(const Math::Vector4& v) { m_color = v; }
    Math::Vector4 getColor() const { return m_color; }
    void setMode(std::int32_t v) { m_mode = v; }
    std::int32_t getMode() const { return m_mode; }
    void setHint(std::int32_t v) { m_hint = v; }
    std::int32_t getHint() const { return m_hint; }

private:
    float m_start = 0.0f;
    float m_end = 1.0f;
    float m_density = 1.0f;
    Math::Vector4 m_color{0, 0, 0, 1};
    std::int32_t m_mode = 0;
    std::int32_t m_hint = 1;
};

// A single operation index for GL's logical pixel operation, with the base flag as its switch.
class LogicOpState : public State {
public:
    LogicOpState() : State(StateKind::LogicOp, false) {}
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    void setOperation(std::int32_t v) { m_operation = v; }
    std::int32_t getOperation() const { return m_operation; }

private:
    std::int32_t m_operation = 1;
};

// Fixed-function material colours, the face they are set on and the colour tracking mode. Enabled
// by default.
class MaterialState : public State {
public:
    MaterialState() : State(StateKind::Material, true) {}
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    void setFace(std::int32_t v) { m_face = v; }
    std::int32_t getFace() const { return m_face; }
    // 0: the material colours are set directly, without colour material.
    void setColorMaterial(std::int32_t v) { m_colorMaterial = v; }
    std::int32_t getColorMaterial() const { return m_colorMaterial; }
    void setAmbient(const Math::Vector4& v) { m_ambient = v; }
    Math::Vector4 getAmbient() const { return m_ambient; }
    void setDiffuse(const Math::Vector4& v) { m_diffuse = v; }
    Math::Vector4 getDiffuse() const { return m_diffuse; }
    void setSpecular(const Math::Vector4& v) { m_specular = v; }
    Math::Vector4 getSpecular() const { return m_specular; }
    void setEmission(const Math::Vector4& v) { m_emission = v; }
    Math::Vector4 getEmission() const { return m_emission; }
    void setShininess(float v) { m_shininess = v; }
    float getShininess() const { return m_shininess; }

private:
    std::int32_t m_face = 2;
    // Starts at a non-zero index, so colour tracking is selected on a new state. Set it to 0 when
    // the colours below are to be used directly.
    std::int32_t m_colorMaterial = 4;
    // Black, where GL's own initial material ambient is 0.2 grey; the diffuse 0.8 grey below does
    // match GL's.
    Math::Vector4 m_ambient{0, 0, 0, 1};
    Math::Vector4 m_diffuse{0.8f, 0.8f, 0.8f, 1};
    Math::Vector4 m_specular{0, 0, 0, 1};
    Math::Vector4 m_emission{0, 0, 0, 1};
    float m_shininess = 0.0f;
};

// Polygon mode, the face it is for, and the shade model, held as three separate indices.
class PolygonState : public State {
public:
    PolygonState() : State(StateKind::Polygon, false) {}
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    void setMode(std::int32_t v) { m_mode = v; }
    std::int32_t getMode() const { return m_mode; }
    void setFace(std::int32_t v) { m_face = v; }
    std::int32_t getFace() const { return m_face; }
    void setShadeModel(std::int32_t v) { m_shadeModel = v; }
    std::int32_t getShadeModel() const { return m_shadeModel; }

private:
    std::int32_t m_mode = 2;
    std::int32_t m_face = 2;
    std::int32_t m_shadeModel = 1;
};

// The stencil compare with its reference and mask, and the operations for the three outcomes:
// stencil test failed, depth test failed, both passed.
class StencilState : public State {
public:
    StencilState() : State(StateKind::Stencil, false) {}
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    void setCompareFunction(std::int32_t v) { m_compareFunction = v; }
    std::int32_t getCompareFunction() const { return m_compareFunction; }
    void setReference(std::int32_t v) { m_reference = v; }
    std::int32_t getReference() const { return m_reference; }
    void setMask(std::uint32_t v) { m_mask = v; }
    std::uint32_t getMask() const { return m_mask; }
    // Stored only.
    void setReserved(std::int32_t v) { m_reserved = v; }
    std::int32_t getReserved() const { return m_reserved; }
    void setFailOperation(std::int32_t v) { m_failOperation = v; }
    std::int32_t getFailOperation() const { return m_failOperation; }
    void setDepthFailOperation(std::int32_t v) { m_depthFailOperation = v; }
    std::int32_t getDepthFailOperation() const { return m_depthFailOperation; }
    void setPassOperation(std::int32_t v) { m_passOperation = v; }
    std::int32_t getPassOperation() const { return m_passOperation; }

private:
    // Indexes the same compare table as the depth state, not the one for alpha.
    std::int32_t m_compareFunction = 0;
    std::int32_t m_reference = 0;
    // Unsigned, so the top bit streams like the others. The default has no bit set.
    std::uint32_t m_mask = 0;
    std::int32_t m_reserved = 0;
    std::int32_t m_failOperation = 0;
    std::int32_t m_depthFailOperation = 0;
    std::int32_t m_passOperation = 0;
};

// A texture on a unit, or on a sampler of the program in use. The texture is
// streamed by name and found in the texture library; the environment is a
// streamed object of its own.
class TextureState : public State {
public:
    // Defined in the source file, where it also creates the default environment.
    TextureState();
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    void setSamplerName(const std::string& v) { m_samplerName = v; }
    const std::string& getSamplerName() const { return m_samplerName; }
    void setUnit(std::int32_t v) { m_unit = v; }
    std::int32_t getUnit() const { return m_unit; }
    void setTexture(const Core::Ref<Texture>& v) { m_texture = v; }
    const Core::Ref<Texture>& getTexture() const { return m_texture; }
    // An empty handle is accepted. The state then holds no environment, but write puts a default
    // one in its place, so a state read back has one again.
    void setTextureEnv(const Core::Ref<TextureEnv>& v) { m_textureEnv = v; }
    const Core::Ref<TextureEnv>& getTextureEnv() const { return m_textureEnv; }

private:
    std::string m_samplerName;
    std::int32_t m_unit = 0;
    // Empty on a new state. The handle shares the texture with its other holders, so changing the
    // texture object shows in all of them.
    Core::Ref<Texture> m_texture;
    Core::Ref<TextureEnv> m_textureEnv;
};

// Depth test settings. Enabled by default, with depth writing on.
class ZBufferState : public State {
public:
    ZBufferState() : State(StateKind::ZBuffer, true) {}
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    // Separate from the enabled flag. In GL a disabled depth test writes no depth either, so
    // writing without rejecting needs the test enabled with a compare that always passes.
    void setDepthWrite(bool v) { m_depthWrite = v ? 1 : 0; }
    bool isDepthWrite() const { return m_depthWrite != 0; }
    void setCompareFunction(std::int32_t v) { m_compareFunction = v; }
    std::int32_t getCompareFunction() const { return m_compareFunction; }

private:
    std::uint8_t m_depthWrite = 1;
    std::int32_t m_compareFunction = 1;
};

// A program streamed by name and found in the renderer's list when read.
class ProgramState : public State {
public:
    // Starts disabled and without a program. Shader::apply passes it to the renderer regardless of
    // the flag.
    ProgramState() : State(StateKind::Program, false) {}
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    void setProgram(const Core::Ref<Program>& v) { m_program = v; }
    const Core::Ref<Program>& getProgram() const { return m_program; }

private:
    // May be empty, for instance after a read with no renderer present; users of getProgram have
    // to test it.
    Core::Ref<Program> m_program;
};

using AlphaStateCreator = Core::TypedCreator<AlphaState>;
using BlendStateCreator = Core::TypedCreator<BlendState>;
using CullStateCreator = Core::TypedCreator<CullState>;
using DitherStateCreator = Core::TypedCreator<DitherState>;
using FogStateCreator = Core::TypedCreator<FogState>;
using LogicOpStateCreator = Core::TypedCreator<LogicOpState>;
using MaterialStateCreator = Core::TypedCreator<MaterialState>;
using PolygonStateCreator = Core::TypedCreator<PolygonState>;
using ProgramStateCreator = Core::TypedCreator<ProgramState>;
using StencilStateCreator = Core::TypedCreator<StencilState>;
using TextureStateCreator = Core::TypedCreator<TextureState>;
using ZBufferStateCreator = Core::TypedCreator<ZBufferState>;

}
