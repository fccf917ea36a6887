/*
 * Holds Value's out-of-line destructor, through which derived values are deleted.
 */
#include "params/Value.h"

namespace Core {

Value::~Value() = default;

}
