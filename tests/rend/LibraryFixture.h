#pragma once

// The registry with the Rend classes, and the shader, texture and image
// libraries emptied after each case.

#include "RegistryFixture.h"
#include "img/ImageManager.h"
#include "rend/Classes.h"
#include "rend/ShaderLibrary.h"
#include "rend/TextureLibrary.h"

namespace RendTest {

class LibraryFixture : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        Rend::registerClasses();
    }
    void TearDown() override
    {
        Rend::ShaderLibrary::destroy();
        Rend::TextureLibrary::destroy();
        Img::ImageManager::destroy();
        RegistryFixture::TearDown();
    }

    static Rend::ShaderLibrary& shaders() { return *Rend::ShaderLibrary::instance(); }
    static Rend::TextureLibrary& textures() { return *Rend::TextureLibrary::instance(); }
};

}
