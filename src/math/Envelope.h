#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "core/Streamable.h"

#include <cmath>
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

namespace Math {

// One key of an envelope: a plain record. shape selects how the span that
// ends at this key is drawn; param holds tangents (shapes 1, 2, 6: in, out)
// or two (time, value) handle offsets (shape 5: in, out).
class EnvelopeKey {
public:
    // Stored numbers.
    enum Shape : std::int32_t {
        kTCB = 0,
        kHermite = 1,
        kBezier = 2,
        kLinear = 3,
        kStepped = 4,
        kBezier2D = 5,
        kAutoHermite = 6,
    };

    static EnvelopeKey create(std::int32_t shape, float value, float time, float tension,
                              float continuity, float bias, float p0, float p1, float p2, float p3);
    static EnvelopeKey createTCB(float value, float time, float tension, float continuity,
                                 float bias);
    static EnvelopeKey createHermite(float value, float time);
    static EnvelopeKey createBezier(float value, float time, float p0, float p1, float p2,
                                    float p3);
    static EnvelopeKey createLinear(float value, float time);
    static EnvelopeKey createStepped(float value, float time);
    static EnvelopeKey createBezier2D(float value, float time, float p0, float p1, float p2,
                                      float p3);
    static EnvelopeKey createAutoHermite(float value, float time);

    // Set the shape and the named fields; every other field becomes 0.
    void setTCB(float value, float time, float tension, float continuity, float bias,
                float p0 = 0.0f, float p1 = 0.0f, float p2 = 0.0f, float p3 = 0.0f);
    void setHermite(float value, float time, float p0, float p1, float p2, float p3);
    void setBezier2D(float value, float time, float p0, float p1, float p2, float p3);
    void setLinear(float value, float time);
    void setStepped(float value, float time);

    // The 40-byte record. A key is changed only when every byte arrived.
    bool read(std::istream& in);
    void write(std::ostream& out) const;

    // Automatic tangents from the neighbours (each may be null).
    void setAutoTangents(const EnvelopeKey* prev, const EnvelopeKey* next,
                         const EnvelopeKey* nextNext);

    float value = 0.0f;
    float time = 0.0f;
    std::int32_t shape = kStepped;
    float tension = 0.0f;
    float continuity = 0.0f;
    float bias = 0.0f;
    float param[4] = {};
};

// A key-frame curve: keys sorted by time (equal times in insertion order) in
// one contiguous array, and a behaviour for times before the first key and
// after the last. Key pointers handed out stay valid until the next insertion,
// removal or time change. Values, shapes and tangents may be edited through
// them, and times too (the periodic waves move theirs at every read): a read
// checks that the first and last keys are still the ends and that the span
// it found holds its time, and sorts the keys again and rebuilds the span
// index when not. A middle key moved in place past a key other than its
// neighbours is found only by a read whose span holds it.
//
// Insertion appends: keys that arrive out of order are sorted into place, and
// the span index rebuilt, by the first read that needs the order (const ones
// included), so that building key by key is not quadratic. A key appended at
// or after the last keeps the index as it is. Each read remembers its span,
// and a read at the same or a later time starts there: a show reads at the
// frame's time, which only rises. Several objects may read one envelope: a
// read before the last one searches as if nothing were remembered. The
// envelope is used from one thread only, so these caches need no lock.
class Envelope : public Core::Streamable {
public:
    // Stored numbers.
    enum Behaviour : std::int32_t {
        kReset = 0,
        kConstant = 1,
        kRepeat = 2,
        kOscillate = 3,
        kOffsetRepeat = 4,
        kLinear = 5,
    };

    Envelope() = default;

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    float evaluate(float t) const;

    // False for a key whose time is NaN; otherwise the envelope holds a copy.
    bool insertKey(EnvelopeKey key);
    // False for no key, a key of another envelope, and the only key.
    bool removeKey(const EnvelopeKey* key);
    // The first key within tolerance of t; none before the first key.
    EnvelopeKey* findKey(float t, float tolerance);
    // The key at t, made when there is none.
    EnvelopeKey* addKeyAt(float t);
    void addToValueAt(float t, float amount, bool create, float tolerance);
    void removeKeyAt(float t, float tolerance);
    // 1-based; n <= 1 is the first key.
    EnvelopeKey* keyAt(int n);
    EnvelopeKey* firstKey();
    EnvelopeKey* lastKey();
    EnvelopeKey* nextKey(const EnvelopeKey* key);
    EnvelopeKey* prevKey(const EnvelopeKey* key);
    std::uint32_t keyCount() const { return static_cast<std::uint32_t>(m_keys.size()); }

    void shiftTimes(float dt);
    // Every key time k becomes (k - origin) * factor + origin.
    void scaleTimes(float origin, float factor);
    void addToValues(float dv);
    void scaleValues(float factor);

    void setBehaviours(std::int32_t pre, std::int32_t post)
    {
        m_pre = pre;
        m_post = post;
    }
    void setPreBehaviour(std::int32_t pre) { m_pre = pre; }
    void setPostBehaviour(std::int32_t post) { m_post = post; }
    std::int32_t preBehaviour() const { return m_pre; }
    std::int32_t postBehaviour() const { return m_post; }
    // 0 for an envelope without keys.
    float firstTime() const;
    float lastTime() const;
    std::int32_t reserved() const { return m_reserved; }
    void setReserved(std::int32_t reserved) { m_reserved = reserved; }

    Core::Ref<Envelope> clone() const;

private:
    // Position of a new key with this time: after every key at or before it.
    std::size_t insertPosition(float time) const;
    std::size_t indexOf(const EnvelopeKey* key) const;
    // After a change of the times or the count of keys that had no insertion
    // waiting: sorts them again if needed and rebuilds the span index.
    void keysChanged() const;
    // Sorts waiting insertions in and rebuilds the span index.
    void settle() const
    {
        if (!m_settled)
            reorder();
    }
    // settle, then sorts again when a key time edited in place has moved the
    // first or last key from its end.
    void settleEnds() const;
    void reorder() const;
    // Also forgets the remembered span.
    void buildIndex() const;
    // The start of the span that holds t: the last key after the first with
    // a time below t, as a walk from the first key finds it.
    std::size_t spanStart(float t) const;
    // spanStart from the remembered span and the index, unchecked.
    std::size_t findSpan(float t) const;
    // Whether the span from k holds t, which for sorted keys only spanStart's
    // answer does. Two or more keys.
    bool holds(std::size_t k, float t) const
    {
        return (k == 0 || m_keys[k].time < t) && (k + 1 == m_keys.size() || !(m_keys[k + 1].time < t));
    }
    // The index of the first key whose time is not below t, as a search of
    // the whole array finds it.
    std::size_t firstKeyNotBefore(float t) const;
    std::size_t bucketOf(float t) const;

    // Keys before m_ordered are in time order; those after it were inserted
    // since, in insertion order. Mutable with the index below: both are
    // brought up to date by const reads.
    mutable std::vector<EnvelopeKey> m_keys;
    mutable std::size_t m_ordered = 0;
    mutable bool m_settled = true;
    // Span index over equal time buckets between the first and the last key:
    // m_bucketStart[b] is the number of keys in buckets before b. Empty for
    // few keys or times that are not finite.
    mutable std::vector<std::uint32_t> m_bucketStart;
    mutable float m_bucketScale = 0.0f;
    // Keys when the index was built; keys appended since are in its last
    // bucket, until they double the count and the next read rebuilds it.
    mutable std::size_t m_indexedCount = 0;
    // The span the last read found, and its time; NaN when there is none.
    mutable std::size_t m_lastSpan = 0;
    mutable float m_lastTime = NAN;
    std::int32_t m_reserved = 0;
    std::int32_t m_pre = kConstant;
    std::int32_t m_post = kConstant;
};

using EnvelopeCreator = Core::TypedCreator<Envelope>;

}
