#pragma once

#include "rend/Renderer.h"
#include "rend/Texture.h"

#include <array>
#include <cstdint>
#include <string>

namespace GLTest {

// A renderer with no window: the platform operations do nothing and the
// time is set by hand. Needs no GL context, for code that takes a renderer
// but draws nothing by itself.
class NullRenderer : public Rend::Renderer {
public:
    void setTime(double seconds) { m_time = seconds; }

    void init() override {}
    void shutdown() override {}
    bool processMessages() override { return false; }
    void present() override {}
    void requestClose() override {}
    void redraw() override {}
    void onInit() override {}
    void onShutdown() override {}
    void onUpdate(float) override {}
    void onRender() override {}
    void onMouseMove(int, int) override {}
    void onMouseDown(int, int, int) override {}
    void onMouseUp(int, int, int) override {}
    void onKeyDown(int) override {}
    void onKeyUp(int) override {}
    void onActivate() override {}
    void onDeactivate() override {}
    void onResize(int, int) override {}
    double getTime() override { return m_time; }
    double getFrameTime() override { return 0.0; }
    void resetTimer() override { m_time = 0.0; }
    void tickTimer() override {}

private:
    double m_time = 0.0;
};

// A renderer over whatever GL context is current (the GL test environment's,
// or a benchmark's own window): the texture-unit count is read as run reads
// it, and presents are counted.
class TestRenderer : public NullRenderer {
public:
    // Needs the context: reads the texture-unit count from it.
    TestRenderer();
    ~TestRenderer() override;

    int getPresentCount() const { return m_presents; }
    void present() override { ++m_presents; }

private:
    int m_presents = 0;
};

// A texture kind without GL, found by its name: for libraries and states
// that only hold and look up textures.
class NamedTexture : public Rend::Texture {
public:
    explicit NamedTexture(const std::string& name) : m_name(name) {}
    bool matchesName(const std::string& name) const override { return name == m_name; }
    void bind() override {}
    void unbind() override {}
    void create() override {}
    void destroy() override {}
    std::string getName() const override { return m_name; }

private:
    std::string m_name;
};

// A small 2-D texture kind of the tests' own: a real GL texture of
// 2 by 2 pixels of one RGBA colour, made at the first bind, found by its name.
class SolidTexture : public Rend::Texture {
public:
    SolidTexture(const std::string& name, std::array<std::uint8_t, 4> rgba);
    ~SolidTexture() override;

    bool matchesName(const std::string& name) const override { return name == m_name; }
    void bind() override;
    void unbind() override;
    void create() override;
    void destroy() override;
    std::string getName() const override { return m_name; }

    int getBindCount() const { return m_binds; }
    int getUnbindCount() const { return m_unbinds; }

private:
    std::string m_name;
    std::array<std::uint8_t, 4> m_rgba;
    int m_binds = 0;
    int m_unbinds = 0;
};

}
