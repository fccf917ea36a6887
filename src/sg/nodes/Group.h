#pragma once

#include "core/CreatorRegistry.h"
#include "sg/Node.h"

namespace SG {

// Only groups its children; stores nothing beyond the node record.
class Group : public Node {};

using GroupCreator = Core::TypedCreator<Group>;

}
