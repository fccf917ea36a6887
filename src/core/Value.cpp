/*
 * Holds the out-of-line virtual destructor that Value's subclasses are destroyed through.
 */
#include "core/Value.h"

namespace Core {

Value::~Value() = default;

}
