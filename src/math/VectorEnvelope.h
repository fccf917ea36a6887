/*
 * Declares curves that give a 2, 3 or 4 component vector at a time t, each component driven
 * through its own envelope reference. Key edits made through the base class go to the envelopes of
 * all components, while evaluate, addToValueAt and clone are added by each derived class because
 * they need the concrete vector or class type. Envelopes may be shared with other holders; clone
 * is the way to get a curve built on cloned envelopes instead.
 */
#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "core/Streamable.h"
#include "math/Envelope.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"

#include <istream>
#include <ostream>

namespace Math {

// N envelopes, one per vector component (x, y, z, w), each a shared
// reference; streamed as N "Envelope" objects in component order.
template <int N>
class VectorEnvelopeBase : public Core::Streamable {
public:
    static constexpr int kComponents = N;

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    // Index 0 to N - 1; never empty.
    const Core::Ref<Envelope>& component(int i) const { return m_components[i]; }
    // An empty reference is replaced by a new empty envelope.
    void setComponent(int i, Core::Ref<Envelope> envelope);

    void addKeyAt(float t);
    void removeKeyAt(float t, float tolerance);
    void shiftTimes(float dt);
    void scaleTimes(float origin, float factor);

protected:
    // Protected, so that only derived classes are built; gives each slot a new envelope of its
    // own.
    VectorEnvelopeBase();
    explicit VectorEnvelopeBase(const Core::Ref<Envelope> (&components)[N]);

    void addToValuesAt(float t, const float (&amounts)[N], bool create, float tolerance);
    void cloneInto(VectorEnvelopeBase& copy) const;
    // In the order x, y, z, w.
    template <class F>
    void forEach(F f)
    {
        // Visits slots, not distinct envelopes: one held in two slots gets the operation twice.
        for (const Core::Ref<Envelope>& c : m_components)
            f(*c);
    }

    // Derived classes dereference these without a test, so code that writes to a slot must keep it
    // non-null.
    Core::Ref<Envelope> m_components[N];
};

// Suppresses implicit instantiation by includers, since the non-inline members are defined in
// VectorEnvelope.cpp.
extern template class VectorEnvelopeBase<2>;
extern template class VectorEnvelopeBase<3>;
extern template class VectorEnvelopeBase<4>;

class Vector2Envelope : public VectorEnvelopeBase<2> {
public:
    Vector2Envelope() = default;
    // Shares the given envelopes.
    Vector2Envelope(Core::Ref<Envelope> x, Core::Ref<Envelope> y);

    Vector2 evaluate(float t) const;
    void addToValueAt(float t, const Vector2& amount, bool create, float tolerance);
    Core::Ref<Vector2Envelope> clone() const;

    const Core::Ref<Envelope>& x() const { return m_components[0]; }
    const Core::Ref<Envelope>& y() const { return m_components[1]; }
};

class Vector3Envelope : public VectorEnvelopeBase<3> {
public:
    Vector3Envelope() = default;
    // Shares the given envelopes; an empty one is replaced by a new envelope.
    Vector3Envelope(Core::Ref<Envelope> x, Core::Ref<Envelope> y, Core::Ref<Envelope> z);

    Vector3 evaluate(float t) const;
    void addToValueAt(float t, const Vector3& amount, bool create, float tolerance);
    Core::Ref<Vector3Envelope> clone() const;

    const Core::Ref<Envelope>& x() const { return m_components[0]; }
    const Core::Ref<Envelope>& y() const { return m_components[1]; }
    const Core::Ref<Envelope>& z() const { return m_components[2]; }
};

class Vector4Envelope : public VectorEnvelopeBase<4> {
public:
    Vector4Envelope() = default;
    Vector4Envelope(Core::Ref<Envelope> x, Core::Ref<Envelope> y, Core::Ref<Envelope> z,
                    Core::Ref<Envelope> w);

    Vector4 evaluate(float t) const;
    // Adds amount.x through slot 0 up to amount.w through slot 3; create and tolerance go
    // unchanged to each envelope.
    void addToValueAt(float t, const Vector4& amount, bool create, float tolerance);
    Core::Ref<Vector4Envelope> clone() const;

    const Core::Ref<Envelope>& x() const { return m_components[0]; }
    const Core::Ref<Envelope>& y() const { return m_components[1]; }
    const Core::Ref<Envelope>& z() const { return m_components[2]; }
    const Core::Ref<Envelope>& w() const { return m_components[3]; }
};

using Vector2EnvelopeCreator = Core::TypedCreator<Vector2Envelope>;
using Vector3EnvelopeCreator = Core::TypedCreator<Vector3Envelope>;
using Vector4EnvelopeCreator = Core::TypedCreator<Vector4Envelope>;

}
