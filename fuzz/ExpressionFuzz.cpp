// Parses any text as an expression and evaluates what parses.
#include "params/SEL.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Core::SEL sel;
    try {
        sel.setExpression(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    for (float t : {0.0f, 0.5f, -3.0f, 1e30f})
        sel.evaluate(t);
    return 0;
}
