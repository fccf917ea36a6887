/*
 * Forwards a draw to the active node while a flag blocks re-entry.
 */
#include "sg/nodes/Switch.h"

namespace SG {

void Switch::render(Rend::Renderer& renderer)
{
    if (!m_active || m_rendering)
        return;
    m_rendering = true;
    m_active->render(renderer);
    m_rendering = false;
}

}
