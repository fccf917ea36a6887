#pragma once

#include "core/CreatorRegistry.h"
#include "core/Function.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>

namespace Math {

// One band of the music spectrum, scaled and offset, optionally averaged
// over the last evaluations.
class FFTFunction : public Core::Function {
public:
    // Longest history kept: a longer length, set or read, is clamped to it,
    // so a stored length cannot make the function allocate gigabytes.
    static constexpr std::int32_t kMaxHistoryLength = 4096;

    // t is not used; each evaluation shifts the history.
    float evaluate(float t) override;

    std::int32_t band() const { return m_band; }
    // Limited to the spectrum's bins, 0 to 511.
    void setBand(std::int32_t band);
    std::int32_t historyLength() const { return m_historyLength; }
    // A new history of that many zeros; 0 or less means none.
    void setHistoryLength(std::int32_t length);
    float scale() const { return m_scale; }
    void setScale(float scale) { m_scale = scale; }
    float offset() const { return m_offset; }
    void setOffset(float offset) { m_offset = offset; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    std::int32_t m_band = 0;
    std::int32_t m_historyLength = 0;
    std::unique_ptr<float[]> m_history;
    float m_scale = 1.0f;
    float m_offset = 0.0f;
};

using FFTFunctionCreator = Core::TypedCreator<FFTFunction>;

}
