#pragma once

#include "core/MemoryTotal.h"
#include "core/Ref.h"
#include "rend/DepthTexture.h"
#include "rend/PBuffer.h"

#include <array>
#include <cstdint>
#include <string>

namespace Rend {

// A render target over a framebuffer object: an RGBA8 colour texture
// (mipmapped on request, the levels rebuilt at every end) and a 24-bit depth
// texture, no stencil. The depth texture is published in the texture library
// as the target's name followed by "Depth" while the target exists. Every
// operation does nothing without GL_EXT_framebuffer_object.
class Framebuffer : public PBuffer {
public:
    Framebuffer() = default;
    ~Framebuffer() override;
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    // Throws std::runtime_error, before any GL object is made, when a side is
    // not within 1 to GL_MAX_TEXTURE_SIZE, and with the status text when the
    // framebuffer is not complete (having deleted what it made). A target
    // made before is destroyed first. Its textures count against the
    // package's memory total: past it, it throws naming the target.
    void create(int width, int height, bool mipmaps) override;
    void destroy() override;
    // Draws into the target with the viewport and scissor rectangle over all
    // of it, scissor test off and identity matrices; nothing while bound.
    void begin() override;
    // Back to the window and to the viewport, scissor and matrices of before
    // begin; nothing while not bound.
    void end() override;
    // The colour texture on the active unit; nothing while bound.
    void bindTexture() override;
    void releaseTexture() override;

    std::uint64_t chargedBytes() const override { return m_charge.getBytes(); }
    bool isBound() const { return m_bound; }
    unsigned getFramebufferName() const { return m_framebuffer; }
    unsigned getColorTexture() const { return m_colorTexture; }
    const Core::Ref<DepthTexture>& getDepthTexture() const { return m_depthTexture; }

    // The name the depth texture of the target of that name is published under.
    static std::string depthTextureName(const std::string& target) { return target + "Depth"; }

    // What a target of that size holds in the package's memory total: RGBA8
    // colour (a third more with mipmaps) and 24-bit depth stored in 32.
    static std::uint64_t bytesFor(int width, int height, bool mipmaps);
    // What the target of that name is called in messages, its charge's
    // among them: "render target \"<name>\"".
    static std::string chargeName(const std::string& target);

    // The text of a glCheckFramebufferStatusEXT value that is not complete.
    static std::string statusMessage(unsigned status);

private:
    void setDrawBuffers();
    void deleteObjects();

    bool m_bound = false;
    unsigned m_framebuffer = 0;
    unsigned m_colorTexture = 0;
    Core::MemoryCharge m_charge;
    // Owns the depth texture's GL name.
    Core::Ref<DepthTexture> m_depthTexture;
    std::array<float, 16> m_savedProjection{};
    std::array<float, 16> m_savedModelview{};
};

}
