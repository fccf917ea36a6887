/*
 * Matches a file name's extension against the loader's colon-separated list, comparing each entry
 * in place.
 */
#include "img/ImageLoader.h"

namespace Img {

bool ImageLoader::accepts(const std::string& fileName) const
{
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string extension = fileName.substr(dot + 1);
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = m_extensions.find(':', start);
        // The last entry has no colon after it, so it ends where the list does.
        const std::size_t end = colon == std::string::npos ? m_extensions.size() : colon;
        if (m_extensions.compare(start, end - start, extension) == 0)
            return true;
        if (colon == std::string::npos)
            return false;
        start = colon + 1;
    }
}

}
