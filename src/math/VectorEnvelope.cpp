/*
 * Builds vector-valued curves out of one scalar envelope per component. The base template does the
 * work that is the same for each component, such as streaming, key edits and cloning, over its
 * array of references. The 2, 3 and 4 component classes turn vectors into arrays on the way in and
 * evaluated scalars into vectors on the way out. The slots are dereferenced without a null check,
 * so the constructors and setComponent fill each one.
 */
#include "math/VectorEnvelope.h"

namespace Math {

template <int N>
VectorEnvelopeBase<N>::VectorEnvelopeBase()
{
    for (Core::Ref<Envelope>& c : m_components)
        c = new Envelope;
}

template <int N>
VectorEnvelopeBase<N>::VectorEnvelopeBase(const Core::Ref<Envelope> (&components)[N])
{
    // Goes through setComponent so that an empty reference in the array becomes a fresh envelope.
    for (int i = 0; i < N; ++i)
        setComponent(i, components[i]);
}

template <int N>
void VectorEnvelopeBase<N>::setComponent(int i, Core::Ref<Envelope> envelope)
{
    // i is not checked against N. The envelope is shared, not copied, so later key edits here also
    // reach its other holders.
    m_components[i] = envelope ? envelope : Core::Ref<Envelope>(new Envelope);
}

// Replaces the components one by one, so a throw part way leaves the earlier ones already
// replaced.
template <int N>
void VectorEnvelopeBase<N>::read(std::istream& in)
{
    // The typed reader throws for anything that is not an envelope.
    for (Core::Ref<Envelope>& c : m_components)
        c = Core::readObject<Envelope>(in);
}

template <int N>
void VectorEnvelopeBase<N>::write(std::ostream& out) const
{
    for (const Core::Ref<Envelope>& c : m_components)
        Core::writeObject(out, c);
}

template <int N>
void VectorEnvelopeBase<N>::addKeyAt(float t)
{
    forEach([&](Envelope& e) { e.addKeyAt(t); });
}

template <int N>
void VectorEnvelopeBase<N>::removeKeyAt(float t, float tolerance)
{
    forEach([&](Envelope& e) { e.removeKeyAt(t, tolerance); });
}

template <int N>
void VectorEnvelopeBase<N>::shiftTimes(float dt)
{
    forEach([&](Envelope& e) { e.shiftTimes(dt); });
}

template <int N>
void VectorEnvelopeBase<N>::scaleTimes(float origin, float factor)
{
    forEach([&](Envelope& e) { e.scaleTimes(origin, factor); });
}

template <int N>
void VectorEnvelopeBase<N>::addToValuesAt(float t, const float (&amounts)[N], bool create,
                                          float tolerance)
{
    for (int i = 0; i < N; ++i)
        m_components[i]->addToValueAt(t, amounts[i], create, tolerance);
}

template <int N>
void VectorEnvelopeBase<N>::cloneInto(VectorEnvelopeBase& copy) const
{
    // The references the copy was built with are replaced. An envelope held in two slots is cloned
    // once for each slot.
    for (int i = 0; i < N; ++i)
        copy.m_components[i] = m_components[i]->clone();
}

// The non-inline members are defined in this source file, so other source files can link only the
// sizes instantiated here; another N needs its own line.
template class VectorEnvelopeBase<2>;
template class VectorEnvelopeBase<3>;
template class VectorEnvelopeBase<4>;

Vector2Envelope::Vector2Envelope(Core::Ref<Envelope> x, Core::Ref<Envelope> y)
    : VectorEnvelopeBase<2>({x, y})
{
}

Vector2 Vector2Envelope::evaluate(float t) const
{
    return Vector2(m_components[0]->evaluate(t), m_components[1]->evaluate(t));
}

void Vector2Envelope::addToValueAt(float t, const Vector2& amount, bool create, float tolerance)
{
    // The braces make a temporary array of two floats that lives until the call returns.
    addToValuesAt(t, {amount.x, amount.y}, create, tolerance);
}

Core::Ref<Vector2Envelope> Vector2Envelope::clone() const
{
    Core::Ref<Vector2Envelope> copy(new Vector2Envelope);
    cloneInto(*copy);
    return copy;
}

Vector3Envelope::Vector3Envelope(Core::Ref<Envelope> x, Core::Ref<Envelope> y,
                                 Core::Ref<Envelope> z)
    : VectorEnvelopeBase<3>({x, y, z})
{
}

Vector3 Vector3Envelope::evaluate(float t) const
{
    return Vector3(m_components[0]->evaluate(t), m_components[1]->evaluate(t),
                   m_components[2]->evaluate(t));
}

void Vector3Envelope::addToValueAt(float t, const Vector3& amount, bool create, float tolerance)
{
    addToValuesAt(t, {amount.x, amount.y, amount.z}, create, tolerance);
}

Core::Ref<Vector3Envelope> Vector3Envelope::clone() const
{
    Core::Ref<Vector3Envelope> copy(new Vector3Envelope);
    cloneInto(*copy);
    return copy;
}

Vector4Envelope::Vector4Envelope(Core::Ref<Envelope> x, Core::Ref<Envelope> y,
                                 Core::Ref<Envelope> z, Core::Ref<Envelope> w)
    : VectorEnvelopeBase<4>({x, y, z, w})
{
}

Vector4 Vector4Envelope::evaluate(float t) const
{
    Vector4 v;
    v.set(m_components[0]->evaluate(t), m_components[1]->evaluate(t),
          m_components[2]->evaluate(t), m_components[3]->evaluate(t));
    return v;
}

void Vector4Envelope::addToValueAt(float t, const Vector4& amount, bool create, float tolerance)
{
    addToValuesAt(t, {amount.x, amount.y, amount.z, amount.w}, create, tolerance);
}

Core::Ref<Vector4Envelope> Vector4Envelope::clone() const
{
    Core::Ref<Vector4Envelope> copy(new Vector4Envelope);
    cloneInto(*copy);
    return copy;
}

}
