#include "rend/Texture.h"

namespace Rend {

void Texture::read(std::istream& in)
{
    Core::readI32(in, m_filter);
}

void Texture::write(std::ostream& out) const
{
    Core::writeI32(out, m_filter);
}

}
