/*
 * Streams the combine mode; read and write must match.
 */
#include "core/Function.h"

namespace Core {

void Function::read(std::istream& in)
{
    readI32(in, m_combineMode);
}

void Function::write(std::ostream& out) const
{
    writeI32(out, m_combineMode);
}

}
