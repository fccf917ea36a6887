#pragma once

#include "core/Streamable.h"

#include <cstdint>
#include <istream>
#include <ostream>

namespace Core {

// A function of time that a variable combines with its own value, by the
// function's combine mode: 0 adds, 1 subtracts, 2 multiplies; any other mode
// leaves the variable's value unchanged.
class Function : public Streamable {
public:
    static constexpr std::int32_t kAdd = 0;
    static constexpr std::int32_t kSubtract = 1;
    static constexpr std::int32_t kMultiply = 2;

    std::int32_t combineMode() const { return m_combineMode; }
    void setCombineMode(std::int32_t mode) { m_combineMode = mode; }

    // Not const: several functions keep state that advances per evaluation.
    virtual float evaluate(float t) = 0;

    // v combined with the function's value at t. The function is evaluated
    // whatever the mode, so its state advances the same way.
    float combine(float v, float t)
    {
        const float r = evaluate(t);
        switch (m_combineMode) {
        case kAdd:
            return v + r;
        case kSubtract:
            return v - r;
        case kMultiply:
            return v * r;
        default:
            return v;
        }
    }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    std::int32_t m_combineMode = 0;
};

}
