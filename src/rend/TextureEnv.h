/*
 * Keeps the settings of one texture unit as plain values and makes no GL call itself. They start
 * from the member initialisers and change through the setters or read, neither of which checks a
 * range, so an index outside its table is kept and written back unchanged. No setter touches a
 * second field, so settings that belong together have to be set one by one.
 */
#pragma once

#include "core/CreatorRegistry.h"
#include "core/Streamable.h"
#include "math/Vector4.h"

#include <cstdint>

namespace Rend {

// How one texture unit combines its texture with the incoming colour, how
// coordinates are generated and how the texture wraps. Every number is an
// index into a fixed table of GL values (Renderer::applyTextureEnv); indices
// are stored as read.
class TextureEnv : public Core::Streamable {
public:
    // Wrap bits: per mode one bit for each of S, T, R; the lowest set bit of
    // an axis wins.
    enum WrapBits : std::uint16_t {
        // A row is one mode and takes three bits, so the bits of one axis lie three apart. With
        // 0x0009 both clamp and repeat are set for S, and clamp wins as the lower bit.
        kClampS = 0x0001, kClampT = 0x0002, kClampR = 0x0004,
        kRepeatS = 0x0008, kRepeatT = 0x0010, kRepeatR = 0x0020,
        kClampToBorderS = 0x0040, kClampToBorderT = 0x0080, kClampToBorderR = 0x0100,
        kClampToEdgeS = 0x0200, kClampToEdgeT = 0x0400, kClampToEdgeR = 0x0800,
        kMirrorOnceS = 0x1000, kMirrorOnceT = 0x2000, kMirrorOnceR = 0x4000,
        // This is the top bit of the 16-bit field, so the mode exists for S only.
        kMirrorOnceToEdgeS = 0x8000,
    };

    // Body of 170 bytes: mode, wrap flags, generation, six vectors, sixteen i32.
    void read(std::istream& in) override;
    // Fields that are stored only are written too, so reading and writing again loses nothing.
    void write(std::ostream& out) const override;

    void setMode(std::int32_t v) { m_mode = v; }
    std::int32_t getMode() const { return m_mode; }
    // Replaces the whole mask. To change one axis, take getWrapFlags, clear that axis's bits
    // (0x9249 for S, 0x2492 for T) and add the new one; a lower bit left behind would still win.
    void setWrapFlags(std::uint16_t v) { m_wrapFlags = v; }
    std::uint16_t getWrapFlags() const { return m_wrapFlags; }
    // 0 off, 1 no change, 2 sphere map, 3 object linear, 4 eye linear,
    // 5 reflection map, 6 normal map.
    void setTexGen(std::int32_t v) { m_texGen = v; }
    std::int32_t getTexGen() const { return m_texGen; }
    void setPlaneS(const Math::Vector4& v) { m_planeS = v; }
    // A copy, like the other vector getters: changing it has no effect until it is set again.
    Math::Vector4 getPlaneS() const { return m_planeS; }
    void setPlaneT(const Math::Vector4& v) { m_planeT = v; }
    Math::Vector4 getPlaneT() const { return m_planeT; }
    void setPlaneR(const Math::Vector4& v) { m_planeR = v; }
    Math::Vector4 getPlaneR() const { return m_planeR; }
    void setPlaneQ(const Math::Vector4& v) { m_planeQ = v; }
    Math::Vector4 getPlaneQ() const { return m_planeQ; }
    // Stored only.
    void setColor(const Math::Vector4& v) { m_color = v; }
    Math::Vector4 getColor() const { return m_color; }
    // Sent in blend mode only.
    void setEnvironmentColor(const Math::Vector4& v) { m_environmentColor = v; }
    Math::Vector4 getEnvironmentColor() const { return m_environmentColor; }
    // From here to operand 2, the settings come in RGB and alpha pairs, and setting one half
    // leaves the other as it was.
    void setCombineRGB(std::int32_t v) { m_combineRGB = v; }
    std::int32_t getCombineRGB() const { return m_combineRGB; }
    void setCombineAlpha(std::int32_t v) { m_combineAlpha = v; }
    std::int32_t getCombineAlpha() const { return m_combineAlpha; }
    void setSource0RGB(std::int32_t v) { m_source0RGB = v; }
    std::int32_t getSource0RGB() const { return m_source0RGB; }
    void setSource0Alpha(std::int32_t v) { m_source0Alpha = v; }
    std::int32_t getSource0Alpha() const { return m_source0Alpha; }
    void setSource1RGB(std::int32_t v) { m_source1RGB = v; }
    std::int32_t getSource1RGB() const { return m_source1RGB; }
    void setSource1Alpha(std::int32_t v) { m_source1Alpha = v; }
    std::int32_t getSource1Alpha() const { return m_source1Alpha; }
    void setSource2RGB(std::int32_t v) { m_source2RGB = v; }
    std::int32_t getSource2RGB() const { return m_source2RGB; }
    void setSource2Alpha(std::int32_t v) { m_source2Alpha = v; }
    std::int32_t getSource2Alpha() const { return m_source2Alpha; }
    void setOperand0RGB(std::int32_t v) { m_operand0RGB = v; }
    std::int32_t getOperand0RGB() const { return m_operand0RGB; }
    void setOperand0Alpha(std::int32_t v) { m_operand0Alpha = v; }
    std::int32_t getOperand0Alpha() const { return m_operand0Alpha; }
    void setOperand1RGB(std::int32_t v) { m_operand1RGB = v; }
    std::int32_t getOperand1RGB() const { return m_operand1RGB; }
    void setOperand1Alpha(std::int32_t v) { m_operand1Alpha = v; }
    std::int32_t getOperand1Alpha() const { return m_operand1Alpha; }
    void setOperand2RGB(std::int32_t v) { m_operand2RGB = v; }
    std::int32_t getOperand2RGB() const { return m_operand2RGB; }
    void setOperand2Alpha(std::int32_t v) { m_operand2Alpha = v; }
    std::int32_t getOperand2Alpha() const { return m_operand2Alpha; }
    // 0 scale 1, 1 scale 2, 2 scale 4.
    void setRgbScale(std::int32_t v) { m_rgbScale = v; }
    std::int32_t getRgbScale() const { return m_rgbScale; }
    // Stored only.
    void setAlphaScale(std::int32_t v) { m_alphaScale = v; }
    std::int32_t getAlphaScale() const { return m_alphaScale; }

private:
    // The declaration order matches the stream, but read and write name the members themselves, so
    // moving a declaration does not change the body.
    std::int32_t m_mode = 2;
    // The value is 0x0018: no bit of R is set, so the default mask chooses no mode for that axis.
    std::uint16_t m_wrapFlags = kRepeatS | kRepeatT;
    std::int32_t m_texGen = 0;
    // Together the four planes form an identity: under linear generation S takes x, T takes y, R
    // takes z and Q takes w.
    Math::Vector4 m_planeS{1, 0, 0, 0};
    Math::Vector4 m_planeT{0, 1, 0, 0};
    Math::Vector4 m_planeR{0, 0, 1, 0};
    Math::Vector4 m_planeQ{0, 0, 0, 1};
    // Both colours start with 255 in w and 0 elsewhere, and the stream carries the floats without
    // scaling them.
    Math::Vector4 m_color{0, 0, 0, 255};
    Math::Vector4 m_environmentColor{0, 0, 0, 255};
    std::int32_t m_combineRGB = 1;
    std::int32_t m_combineAlpha = 1;
    std::int32_t m_source0RGB = 11;
    std::int32_t m_source0Alpha = 11;
    std::int32_t m_source1RGB = 0;
    std::int32_t m_source1Alpha = 0;
    std::int32_t m_source2RGB = 10;
    std::int32_t m_source2Alpha = 10;
    // The operand defaults differ within each pair, 0 for RGB and 2 for alpha, unlike the sources,
    // whose halves start equal.
    std::int32_t m_operand0RGB = 0;
    std::int32_t m_operand0Alpha = 2;
    std::int32_t m_operand1RGB = 0;
    std::int32_t m_operand1Alpha = 2;
    std::int32_t m_operand2RGB = 0;
    std::int32_t m_operand2Alpha = 2;
    // An index, not a factor: 0 means a scale of 1.
    std::int32_t m_rgbScale = 0;
    std::int32_t m_alphaScale = 0;
};

using TextureEnvCreator = Core::TypedCreator<TextureEnv>;

}
