#include "rend/Program.h"

namespace Rend {

void Program::load(const Core::Ref<Core::Resource>&)
{
}

}
