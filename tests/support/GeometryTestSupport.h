#pragma once

// What the geometry effect tests share: a texture of given pixels that the
// library finds by name (its GL object is made only at the first bind, so
// processor tests use it too), variable setters by name, and a fixture that
// starts the random sequence and the texture library afresh.

#include "EffectTestSupport.h"
#include "PixelTexture.h"
#include "params/Variable.h"
#include "efx/Node.h"
#include "img/Image.h"
#include "math/Envelope.h"
#include "math/Random.h"
#include "rend/Texture.h"
#include "rend/TextureImage.h"
#include "rend/TextureLibrary.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

namespace GeometryTest {

using EffectTest::PixelTexture;

// Texel (x, y) of the grid texture has red 16x + 8 and green 16y + 8, so a
// pixel read back names the texel it shows.
constexpr int kGridSide = 16;
inline std::vector<std::uint8_t> gridPixels()
{
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < kGridSide; ++y)
        for (int x = 0; x < kGridSide; ++x)
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(16 * x + 8),
                                     static_cast<std::uint8_t>(16 * y + 8), 200, 255});
    return rgba;
}

// Puts a texture into the library and returns it.
inline Core::Ref<PixelTexture> addTexture(const std::string& name, int width, int height,
                                          std::vector<std::uint8_t> rgba)
{
    Core::Ref<PixelTexture> texture(new PixelTexture(name, width, height, std::move(rgba)));
    Rend::TextureLibrary::instance()->add(texture);
    return texture;
}

inline Core::Ref<PixelTexture> addGridTexture(const std::string& name)
{
    return addTexture(name, kGridSide, kGridSide, gridPixels());
}

inline Core::Ref<PixelTexture> addSolidTexture(const std::string& name, std::uint8_t r,
                                               std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    return addTexture(name, 1, 1, {r, g, b, a});
}

// A texture built from a 2-D picture of the format's bytes, found by the
// picture's name; nothing binds it without GL.
inline Core::Ref<Rend::TextureImage> addImageTexture(const std::string& name, int width, int height,
                                                     Img::PixelFormat format,
                                                     const std::vector<std::uint8_t>& bytes)
{
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    if (!image->allocate(width, height, format) || image->getDataSize() != bytes.size())
        throw std::runtime_error("test picture does not fit");
    std::copy(bytes.begin(), bytes.end(), image->getData());
    image->setName(name);
    Core::Ref<Rend::TextureImage> texture(new Rend::TextureImage);
    texture->setImage(image);
    Rend::TextureLibrary::instance()->add(texture);
    return texture;
}

// Setters by name, through the variables' own setters (re-init flags act).
template <class V>
V& variable(EFX::Node& node, const std::string& name)
{
    V* v = dynamic_cast<V*>(node.find(name).get());
    if (!v)
        throw std::runtime_error("no variable " + name + " of that kind");
    return *v;
}

inline void setFloat(EFX::Node& node, const std::string& name, float value)
{
    variable<Core::FloatVariable>(node, name).setValue(value);
}
inline void setInteger(EFX::Node& node, const std::string& name, std::int32_t value)
{
    variable<Core::IntegerVariable>(node, name).setValue(value);
}
inline void setString(EFX::Node& node, const std::string& name, const std::string& value)
{
    variable<Core::StringVariable>(node, name).setValue(value);
}
inline void setVector2(EFX::Node& node, const std::string& name, float x, float y)
{
    variable<Core::Vector2Variable>(node, name).setValue(Math::Vector2(x, y));
}
inline void setVector4(EFX::Node& node, const std::string& name, float x, float y, float z,
                       float w)
{
    variable<Core::Vector4Variable>(node, name).setValue(Math::Vector4(x, y, z, w));
}
inline void selectItem(EFX::Node& node, const std::string& name, const std::string& item)
{
    variable<Core::EnumVariable>(node, name).selectByName(item);
}

// A stepped envelope through the (time, value) keys.
inline Core::Ref<Math::Envelope> steps(std::initializer_list<std::pair<float, float>> keys)
{
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    for (const auto& [time, value] : keys)
        envelope->insertKey(Math::EnvelopeKey::createStepped(value, time));
    return envelope;
}

// Registry, seed 1 and an empty texture library for every test.
class Fixture : public EffectTest::Fixture {
protected:
    void SetUp() override
    {
        EffectTest::Fixture::SetUp();
        Math::setRandomSeed(1);
        Rend::TextureLibrary::destroy();
    }
    void TearDown() override
    {
        Rend::TextureLibrary::destroy();
        EffectTest::Fixture::TearDown();
    }
};

}
