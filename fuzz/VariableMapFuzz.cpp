// Reads any bytes as a variable map, then evaluates, moves and writes back
// whatever was read.
#include "core/CreatorRegistry.h"
#include "params/Value.h"
#include "params/VariableMap.h"
#include "math/Classes.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The static's initializer runs on the first input only, so later inputs in the same process
    // find the classes already registered.
    static const bool registered = [] {
        Core::CreatorRegistry::instance().registerCoreClasses();
        Math::registerClasses();
        return true;
    }();
    (void)registered;

    Core::Ref<Core::VariableMap> map(new Core::VariableMap);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        // Only std::runtime_error counts as a refusal of the input; another exception type leaves
        // the function. After a refusal the steps below still run on whatever the map holds.
        map->read(in);
    } catch (const std::runtime_error&) {
    }
    Core::FloatValue f;
    Core::IntegerValue i;
    Core::EnumValue e;
    Core::StringValue s;
    Core::Vector2Value v2;
    Core::Vector3Value v3;
    Core::Vector4Value v4;
    Core::Value* values[] = {nullptr, &f, &i, &e, &s, &v2, &v3, &v4};
    // Each variable gets 4 times by 8 targets, 32 calls, covering a null target and kinds that may
    // not match its own.
    for (const auto& entry : map->variables())
        for (float t : {0.0f, 1.5f, -7.0f, 1e30f})
            for (Core::Value* value : values)
                entry.second->evaluate(t, value);
    map->shiftTimes(2.0f);
    map->scaleTimes(1.0f, 0.5f);
    std::ostringstream out;
    map->write(out);
    return 0;
}
