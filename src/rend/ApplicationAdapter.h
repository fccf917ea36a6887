/*
 * Gives RendererSDL's callbacks empty bodies, so a derived application overrides just those it
 * needs; onUpdate gets no body here and stays as RendererSDL declares it.
 */
#pragma once

#include "rend/RendererSDL.h"

namespace Rend {

// Base of an application: every callback but onUpdate does nothing.
class ApplicationAdapter : public RendererSDL {
public:
    void onInit() override {}
    void onShutdown() override {}
    void onRender() override {}
    void onMouseMove(int, int) override {}
    void onMouseDown(int, int, int) override {}
    void onMouseUp(int, int, int) override {}
    void onKeyDown(int) override {}
    void onKeyUp(int) override {}
    void onActivate() override {}
    void onDeactivate() override {}
    void onResize(int, int) override {}
};

}
