/*
 * Streams a range's two ends; read and write must keep the same field order.
 */
#include "efx/TimeRange.h"

#include "core/Streamable.h"

namespace EFX {

void TimeRange::read(std::istream& in)
{
    Core::readF32(in, m_start);
    Core::readF32(in, m_end);
}

void TimeRange::write(std::ostream& out) const
{
    Core::writeF32(out, m_start);
    Core::writeF32(out, m_end);
}

}
