/*
 * Frees the layers that follow iteratively, emptying each next before deletion.
 */
#include "sg/mesh/LwoObject.h"

#include <utility>

namespace SG {

LwoLayer::~LwoLayer()
{
    std::unique_ptr<LwoLayer> rest = std::move(next);
    while (rest)
        rest = std::move(rest->next);
}

}
