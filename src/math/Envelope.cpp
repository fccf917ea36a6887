#include "math/Envelope.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Math {

namespace {

using Keys = std::vector<EnvelopeKey>;

// Key order: by time, with NaN times (only reachable through time edits such
// as inf - inf) after every number, so the array stays partitioned for the
// binary searches.
bool timeBefore(float a, float b) { return a < b || (std::isnan(b) && !std::isnan(a)); }

// An object, not a function: the sorts inline its call.
struct KeyBefore {
    bool operator()(const EnvelopeKey& a, const EnvelopeKey& b) const
    {
        return timeBefore(a.time, b.time);
    }
};

EnvelopeKey makeKey(std::int32_t shape, float value, float time)
{
    EnvelopeKey key;
    key.shape = shape;
    key.value = value;
    key.time = time;
    return key;
}

float outgoing(const Keys& keys, std::size_t i0)
{
    const EnvelopeKey& k0 = keys[i0];
    const EnvelopeKey& k1 = keys[i0 + 1];
    const EnvelopeKey* p = i0 > 0 ? &keys[i0 - 1] : nullptr;
    switch (k0.shape) {
    case EnvelopeKey::kTCB: {
        const float a = (1.0f - k0.tension) * (1.0f + k0.continuity) * (1.0f + k0.bias);
        const float b = (1.0f - k0.tension) * (1.0f - k0.continuity) * (1.0f - k0.bias);
        const float d = k1.value - k0.value;
        if (!p)
            return b * d;
        return (a * (k0.value - p->value) + b * d) *
               ((k1.time - k0.time) / (k1.time - p->time));
    }
    case EnvelopeKey::kHermite:
    case EnvelopeKey::kBezier:
    case EnvelopeKey::kAutoHermite:
        if (!p)
            return k0.param[1];
        return k0.param[1] * ((k1.time - k0.time) / (k1.time - p->time));
    case EnvelopeKey::kLinear: {
        const float d = k1.value - k0.value;
        if (!p)
            return d;
        return (k0.value - p->value + d) * ((k1.time - k0.time) / (k1.time - p->time));
    }
    case EnvelopeKey::kBezier2D: {
        const float g = (k1.time - k0.time) * k0.param[3];
        return std::fabs(k0.param[2]) > 0.00001f ? g / k0.param[2] : g * 100000.0f;
    }
    default:
        return 0.0f;
    }
}

float incoming(const Keys& keys, std::size_t i0)
{
    const EnvelopeKey& k0 = keys[i0];
    const EnvelopeKey& k1 = keys[i0 + 1];
    const EnvelopeKey* q = i0 + 2 < keys.size() ? &keys[i0 + 2] : nullptr;
    switch (k1.shape) {
    case EnvelopeKey::kTCB: {
        const float a = (1.0f - k1.tension) * (1.0f - k1.continuity) * (1.0f + k1.bias);
        const float b = (1.0f - k1.tension) * (1.0f + k1.continuity) * (1.0f - k1.bias);
        const float d = k1.value - k0.value;
        if (!q)
            return a * d;
        return (b * (q->value - k1.value) + a * d) *
               ((k1.time - k0.time) / (q->time - k0.time));
    }
    case EnvelopeKey::kHermite:
    case EnvelopeKey::kBezier:
    case EnvelopeKey::kAutoHermite:
        if (!q)
            return k1.param[0];
        return k1.param[0] * ((k1.time - k0.time) / (q->time - k0.time));
    case EnvelopeKey::kLinear: {
        const float d = k1.value - k0.value;
        if (!q)
            return d;
        return (q->value - k1.value + d) * ((k1.time - k0.time) / (q->time - k0.time));
    }
    case EnvelopeKey::kBezier2D: {
        const float g = (k1.time - k0.time) * k1.param[1];
        return std::fabs(k1.param[0]) > 0.00001f ? g / k1.param[0] : g * 100000.0f;
    }
    default:
        return 0.0f;
    }
}

float bezier(float x0, float x1, float x2, float x3, float u)
{
    const float c = 3.0f * (x1 - x0);
    const float b = 3.0f * (x2 - x1) - c;
    const float a = x3 - x0 - c - b;
    return x0 + a * (u * u * u) + b * (u * u) + c * u;
}

float bezier2D(const EnvelopeKey& k0, const EnvelopeKey& k1, float t)
{
    const bool handles = k0.shape == EnvelopeKey::kBezier2D;
    const float x1 = handles ? k0.time + k0.param[2] : k0.time + (k1.time - k0.time) / 3.0f;
    const float x2 = k1.time + k1.param[0];
    // Bisection for the curve parameter whose time is t; at most 256 midpoints
    // are tested, then the midpoint of the interval left is taken.
    float lo = 0.0f, hi = 1.0f;
    float u = -1.0f;
    for (int step = 0; step < 256; ++step) {
        const float m = lo + (hi - lo) * 0.5f;
        const float v = bezier(k0.time, x1, x2, k1.time, m);
        if (std::fabs(t - v) <= 0.0001f) {
            u = m;
            break;
        }
        if (t < v)
            hi = m;
        else
            lo = m;
    }
    if (u < 0.0f)
        u = lo + (hi - lo) * 0.5f;
    const float y1 = handles ? k0.value + k0.param[3] : k0.value + k0.param[1] / 3.0f;
    const float y2 = k1.value + k1.param[1];
    return bezier(k0.value, y1, y2, k1.value, u);
}

// Moves t into [first, last) by whole periods; periods is how many, negative
// before the first key. Kept as a float: a count from outside times can be
// far beyond any integer type.
float wrapTime(float t, float first, float last, float& periods)
{
    const float r = last - first;
    if (r == 0.0f) {
        periods = 0.0f;
        return first;
    }
    const float w = t - r * std::floor((t - first) / r);
    periods = t < w ? -std::trunc((w - t) / r + 0.5f) : -std::trunc((w - t) / r - 0.5f);
    return w;
}

}

EnvelopeKey EnvelopeKey::create(std::int32_t shape, float value, float time, float tension,
                                float continuity, float bias, float p0, float p1, float p2,
                                float p3)
{
    EnvelopeKey key = makeKey(shape, value, time);
    key.tension = tension;
    key.continuity = continuity;
    key.bias = bias;
    key.param[0] = p0;
    key.param[1] = p1;
    key.param[2] = p2;
    key.param[3] = p3;
    return key;
}

EnvelopeKey EnvelopeKey::createTCB(float value, float time, float tension, float continuity,
                                   float bias)
{
    return create(kTCB, value, time, tension, continuity, bias, 0, 0, 0, 0);
}

EnvelopeKey EnvelopeKey::createHermite(float value, float time)
{
    return makeKey(kHermite, value, time);
}

EnvelopeKey EnvelopeKey::createBezier(float value, float time, float p0, float p1, float p2,
                                      float p3)
{
    return create(kBezier, value, time, 0, 0, 0, p0, p1, p2, p3);
}

EnvelopeKey EnvelopeKey::createLinear(float value, float time)
{
    return makeKey(kLinear, value, time);
}

EnvelopeKey EnvelopeKey::createStepped(float value, float time)
{
    return makeKey(kStepped, value, time);
}

EnvelopeKey EnvelopeKey::createBezier2D(float value, float time, float p0, float p1, float p2,
                                        float p3)
{
    return create(kBezier2D, value, time, 0, 0, 0, p0, p1, p2, p3);
}

EnvelopeKey EnvelopeKey::createAutoHermite(float value, float time)
{
    return makeKey(kAutoHermite, value, time);
}

void EnvelopeKey::setTCB(float value_, float time_, float tension_, float continuity_, float bias_,
                         float p0, float p1, float p2, float p3)
{
    *this = create(kTCB, value_, time_, tension_, continuity_, bias_, p0, p1, p2, p3);
}

void EnvelopeKey::setHermite(float value_, float time_, float p0, float p1, float p2, float p3)
{
    *this = create(kHermite, value_, time_, 0, 0, 0, p0, p1, p2, p3);
}

void EnvelopeKey::setBezier2D(float value_, float time_, float p0, float p1, float p2, float p3)
{
    *this = create(kBezier2D, value_, time_, 0, 0, 0, p0, p1, p2, p3);
}

void EnvelopeKey::setLinear(float value_, float time_) { *this = makeKey(kLinear, value_, time_); }

void EnvelopeKey::setStepped(float value_, float time_) { *this = makeKey(kStepped, value_, time_); }

bool EnvelopeKey::read(std::istream& in)
{
    EnvelopeKey k;
    bool ok = Core::readF32(in, k.value) && Core::readF32(in, k.time) &&
              Core::readI32(in, k.shape) && Core::readF32(in, k.tension) &&
              Core::readF32(in, k.continuity) && Core::readF32(in, k.bias);
    for (float& p : k.param)
        ok = ok && Core::readF32(in, p);
    if (ok)
        *this = k;
    return ok;
}

void EnvelopeKey::write(std::ostream& out) const
{
    Core::writeF32(out, value);
    Core::writeF32(out, time);
    Core::writeI32(out, shape);
    Core::writeF32(out, tension);
    Core::writeF32(out, continuity);
    Core::writeF32(out, bias);
    for (float p : param)
        Core::writeF32(out, p);
}

void EnvelopeKey::setAutoTangents(const EnvelopeKey* prev, const EnvelopeKey* next,
                                  const EnvelopeKey* nextNext)
{
    switch (shape) {
    case kHermite:
    case kBezier:
    case kAutoHermite:
        if (prev && next) {
            param[0] = (next->value - prev->value) * 0.5f;
            param[1] = nextNext ? (nextNext->value - value) * 0.5f : 0.0f;
        } else if (shape == kAutoHermite) {
            param[0] = 0.0f;
            param[1] = 0.0f;
        }
        break;
    case kBezier2D:
        param[0] = prev ? (prev->time - time) * 0.5f : 0.0f;
        param[1] = prev ? (prev->value - value) * 0.5f : 0.0f;
        param[2] = next ? (next->time - time) * 0.5f : 0.0f;
        param[3] = next ? (next->value - value) * 0.5f : 0.0f;
        break;
    default:
        break;
    }
}

void Envelope::read(std::istream& in)
{
    std::int32_t count = 0;
    if (!Core::readI32(in, m_pre) || !Core::readI32(in, m_post) ||
        !Core::readI32(in, m_reserved) || !Core::readI32(in, count))
        return;
    // The array grows only with keys that arrived.
    for (std::int32_t i = 0; i < count; ++i) {
        EnvelopeKey key;
        if (!key.read(in))
            break;
        insertKey(key);
    }
    // Sorted while loading, not by the first frame that plays the envelope.
    settle();
}

void Envelope::write(std::ostream& out) const
{
    settle();
    Core::writeI32(out, m_pre);
    Core::writeI32(out, m_post);
    Core::writeI32(out, m_reserved);
    Core::writeU32(out, keyCount());
    for (const EnvelopeKey& key : m_keys)
        key.write(out);
}

void Envelope::settleEnds() const
{
    settle();
    const std::size_t n = m_keys.size();
    if (n >= 2 && (m_keys[1].time < m_keys[0].time || m_keys[n - 1].time < m_keys[n - 2].time))
        keysChanged();
}

float Envelope::evaluate(float t) const
{
    // Before and after are decided from the ends, ahead of the span check.
    settleEnds();
    const std::size_t n = m_keys.size();
    if (n == 0)
        return 0.0f;
    if (n == 1)
        return m_keys[0].value;
    const EnvelopeKey& first = m_keys.front();
    const EnvelopeKey& last = m_keys.back();
    float offset = 0.0f;
    const bool before = t < first.time;
    if (before || t > last.time) {
        float periods = 0.0f;
        switch (before ? m_pre : m_post) {
        case kReset:
            return 0.0f;
        case kConstant:
            return before ? first.value : last.value;
        case kRepeat:
            t = wrapTime(t, first.time, last.time, periods);
            break;
        case kOscillate:
            t = wrapTime(t, first.time, last.time, periods);
            // Odd periods run backwards, mirrored within [first, last].
            if (std::fmod(periods, 2.0f) != 0.0f)
                t = first.time + last.time - t;
            break;
        case kOffsetRepeat:
            t = wrapTime(t, first.time, last.time, periods);
            offset = periods * (last.value - first.value);
            break;
        case kLinear:
            if (before)
                return first.value +
                       (t - first.time) * outgoing(m_keys, 0) / (m_keys[1].time - first.time);
            return last.value +
                   (t - last.time) * incoming(m_keys, n - 2) / (last.time - m_keys[n - 2].time);
        default:
            break;
        }
    }
    // The span whose start is the last key after the first with a time below
    // t: what a walk from the first key finds, equal times included.
    const std::size_t i0 = spanStart(t);
    const EnvelopeKey& k0 = m_keys[i0];
    if (t == k0.time)
        return k0.value + offset;
    // Past the last key (wrap rounding, unknown behaviours): hold its value.
    if (i0 + 1 == n)
        return k0.value + offset;
    const EnvelopeKey& k1 = m_keys[i0 + 1];
    if (t == k1.time)
        return k1.value + offset;

    const float u = (t - k0.time) / (k1.time - k0.time);
    switch (k1.shape) {
    case EnvelopeKey::kTCB:
    case EnvelopeKey::kHermite:
    case EnvelopeKey::kBezier:
    case EnvelopeKey::kAutoHermite: {
        const float u2 = u * u;
        const float u3 = u * u2;
        const float h2 = 3.0f * u2 - u3 - u3;
        const float h1 = 1.0f - h2;
        const float h4 = u3 - u2;
        const float h3 = h4 - u2 + u;
        return h1 * k0.value + h2 * k1.value + h3 * outgoing(m_keys, i0) +
               h4 * incoming(m_keys, i0) + offset;
    }
    case EnvelopeKey::kLinear:
        return k0.value + (k1.value - k0.value) * u + offset;
    case EnvelopeKey::kStepped:
        return k0.value + offset;
    case EnvelopeKey::kBezier2D:
        return bezier2D(k0, k1, t) + offset;
    default:
        return offset;
    }
}

std::size_t Envelope::insertPosition(float time) const
{
    return static_cast<std::size_t>(
        std::upper_bound(m_keys.begin(), m_keys.end(), time,
                         [](float v, const EnvelopeKey& k) { return timeBefore(v, k.time); }) -
        m_keys.begin());
}

std::size_t Envelope::indexOf(const EnvelopeKey* key) const
{
    if (!key || m_keys.empty() || key < m_keys.data() || key >= m_keys.data() + m_keys.size())
        return m_keys.size();
    return static_cast<std::size_t>(key - m_keys.data());
}

bool Envelope::insertKey(EnvelopeKey key)
{
    if (std::isnan(key.time))
        return false;
    // At or after the last of keys all in order, the key's place is the end
    // (frames of a recording, keys read in stored order); any other key waits
    // for the next read to sort it in.
    const bool last = m_ordered == m_keys.size() &&
                      (m_keys.empty() || !timeBefore(key.time, m_keys.back().time));
    m_keys.push_back(key);
    if (last)
        ++m_ordered;
    // Its bucket is the index's last, where every time at or after the last
    // key falls; rebuilding when the count doubles keeps that bucket small.
    if (last && m_settled && !m_bucketStart.empty() && m_keys.size() < 2 * m_indexedCount) {
        m_bucketStart.back() = static_cast<std::uint32_t>(m_keys.size());
        return true;
    }
    m_settled = false;
    return true;
}

bool Envelope::removeKey(const EnvelopeKey* key)
{
    settle();
    const std::size_t i = indexOf(key);
    if (i == m_keys.size() || m_keys.size() == 1)
        return false;
    m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(i));
    keysChanged();
    return true;
}

EnvelopeKey* Envelope::findKey(float t, float tolerance)
{
    settle();
    if (m_keys.empty() || t < m_keys.front().time)
        return nullptr;
    const float low = t - tolerance;
    const float high = t + tolerance;
    // Sorted keys: the first at or after low is the first candidate in list order.
    const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), low,
                                     [](const EnvelopeKey& k, float v) { return k.time < v; });
    if (it == m_keys.end() || !(low <= it->time && it->time <= high))
        return nullptr;
    return &*it;
}

EnvelopeKey* Envelope::addKeyAt(float t)
{
    if (EnvelopeKey* found = findKey(t, 0.000001f))
        return found;
    if (std::isnan(t))
        return nullptr;
    EnvelopeKey key;
    key.shape = EnvelopeKey::kTCB;
    key.value = evaluate(t);
    key.time = t;
    const std::size_t i = insertPosition(t);
    m_keys.insert(m_keys.begin() + static_cast<std::ptrdiff_t>(i), key);
    keysChanged();
    const std::size_t n = m_keys.size();
    EnvelopeKey& added = m_keys[i];
    if (i + 1 < n)
        added.shape = m_keys[i + 1].shape;
    else if (i > 0)
        added.shape = m_keys[i - 1].shape;
    added.setAutoTangents(i > 0 ? &m_keys[i - 1] : nullptr, i + 1 < n ? &m_keys[i + 1] : nullptr,
                          i + 2 < n ? &m_keys[i + 2] : nullptr);
    return &added;
}

void Envelope::addToValueAt(float t, float amount, bool create, float tolerance)
{
    EnvelopeKey* key = findKey(t, tolerance);
    if (!key && create)
        key = addKeyAt(t);
    if (key)
        key->value += amount;
}

void Envelope::removeKeyAt(float t, float tolerance) { removeKey(findKey(t, tolerance)); }

EnvelopeKey* Envelope::keyAt(int n)
{
    settle();
    if (m_keys.empty())
        return nullptr;
    if (n <= 1)
        return &m_keys.front();
    if (static_cast<std::size_t>(n) > m_keys.size())
        return nullptr;
    return &m_keys[static_cast<std::size_t>(n) - 1];
}

EnvelopeKey* Envelope::firstKey()
{
    settle();
    return m_keys.empty() ? nullptr : &m_keys.front();
}

EnvelopeKey* Envelope::lastKey()
{
    settle();
    return m_keys.empty() ? nullptr : &m_keys.back();
}

EnvelopeKey* Envelope::nextKey(const EnvelopeKey* key)
{
    settle();
    const std::size_t i = indexOf(key);
    return i + 1 < m_keys.size() ? &m_keys[i + 1] : nullptr;
}

EnvelopeKey* Envelope::prevKey(const EnvelopeKey* key)
{
    settle();
    const std::size_t i = indexOf(key);
    return i < m_keys.size() && i > 0 ? &m_keys[i - 1] : nullptr;
}

namespace {

constexpr std::size_t kIndexedKeyCount = 32;
// Keys per bucket on average: a small index stays in the nearest cache.
constexpr std::size_t kKeysPerBucket = 4;
// Buckets of up to this many keys are counted through in full.
constexpr std::size_t kCountedKeys = 8;
// Keys a read walks from the start it chose before it searches instead.
constexpr std::size_t kWalkedKeys = 8;

}

std::size_t Envelope::bucketOf(float t) const
{
    // Monotonic in t, and computed the same way when the index is built and
    // searched: keys in earlier buckets are all before t, keys in later
    // buckets all after it.
    const float f = (t - m_keys.front().time) * m_bucketScale;
    const std::size_t buckets = m_bucketStart.size() - 1;
    if (!(f > 0.0f))
        return 0;
    if (f >= static_cast<float>(buckets))
        return buckets - 1;
    return static_cast<std::size_t>(f);
}

void Envelope::keysChanged() const
{
    if (!std::is_sorted(m_keys.begin(), m_keys.end(), KeyBefore()))
        std::stable_sort(m_keys.begin(), m_keys.end(), KeyBefore());
    m_ordered = m_keys.size();
    buildIndex();
}

void Envelope::reorder() const
{
    if (m_ordered < m_keys.size()) {
        // Both stable: equal times keep their insertion order, keys already
        // in order before those inserted since, as one search per insertion
        // would have placed them.
        const auto waiting = m_keys.begin() + static_cast<std::ptrdiff_t>(m_ordered);
        std::stable_sort(waiting, m_keys.end(), KeyBefore());
        std::inplace_merge(m_keys.begin(), waiting, m_keys.end(), KeyBefore());
        m_ordered = m_keys.size();
    }
    buildIndex();
    m_settled = true;
}

void Envelope::buildIndex() const
{
    m_lastSpan = 0;
    m_lastTime = NAN;
    m_bucketStart.clear();
    const std::size_t n = m_keys.size();
    m_indexedCount = n;
    if (n < kIndexedKeyCount)
        return;
    const float first = m_keys.front().time;
    const float range = m_keys.back().time - first;
    const std::size_t buckets = n / kKeysPerBucket;
    const float scale = static_cast<float>(buckets) / range;
    if (!std::isfinite(first) || !std::isfinite(range) || !(range > 0.0f) || !std::isfinite(scale))
        return;
    m_bucketScale = scale;
    m_bucketStart.resize(buckets + 1);
    std::size_t k = 0;
    for (std::size_t b = 0; b <= buckets; ++b) {
        while (k < n && bucketOf(m_keys[k].time) < b)
            ++k;
        m_bucketStart[b] = static_cast<std::uint32_t>(k);
    }
}

inline std::size_t Envelope::firstKeyNotBefore(float t) const
{
    const auto before = [](const EnvelopeKey& k, float v) { return k.time < v; };
    const auto begin = m_keys.begin();
    if (m_bucketStart.empty())
        return static_cast<std::size_t>(std::lower_bound(begin, m_keys.end(), t, before) - begin);
    const std::size_t b = bucketOf(t);
    const std::size_t lo = m_bucketStart[b];
    const std::size_t hi = m_bucketStart[b + 1];
    if (hi - lo > kCountedKeys)
        return static_cast<std::size_t>(std::lower_bound(begin + lo, begin + hi, t, before) - begin);
    // A small bucket is counted, not searched: a fixed number of independent
    // loads and no branch on their times, where a search at a scrambled time
    // mispredicts and waits for each key it probes. Keys past the bucket are
    // all after t and add nothing.
    const std::size_t end = std::min(lo + kCountedKeys, m_keys.size());
    std::size_t count = lo;
    for (std::size_t k = lo; k < end; ++k)
        count += m_keys[k].time < t ? 1 : 0;
    return count;
}

inline std::size_t Envelope::findSpan(float t) const
{
    // Keys below t come first. A read at or after the last one starts at its
    // span, whose start is the first key or below that time; any other starts
    // at the first key (chosen without a branch, which scrambled times would
    // mispredict). It walks when a key a few places on is not below t, or is
    // the last, so that the span lies between them, and searches otherwise.
    const std::size_t n = m_keys.size();
    const std::size_t from = m_lastSpan;
    std::size_t k = t >= m_lastTime ? from : 0;
    m_lastTime = t;
    const std::size_t end = std::min(k + kWalkedKeys, n - 1);
    if (end == n - 1 || !(m_keys[end].time < t)) {
        while (k < end && m_keys[k + 1].time < t)
            ++k;
    } else {
        k = std::max<std::size_t>(firstKeyNotBefore(t), 1) - 1;
    }
    return k;
}

std::size_t Envelope::spanStart(float t) const
{
    std::size_t k = findSpan(t);
    // A key time edited in place has moved the keys under the remembered
    // span or the index: sort and index them again, then search afresh.
    if (!holds(k, t)) {
        keysChanged();
        k = findSpan(t);
    }
    m_lastSpan = k;
    return k;
}

void Envelope::shiftTimes(float dt)
{
    // Keys inserted before the change find their places by their old times.
    settle();
    for (EnvelopeKey& key : m_keys)
        key.time += dt;
    keysChanged();
}

void Envelope::scaleTimes(float origin, float factor)
{
    settle();
    for (EnvelopeKey& key : m_keys)
        key.time = (key.time - origin) * factor + origin;
    // A negative factor reverses the keys; keysChanged sorts them again.
    keysChanged();
}

void Envelope::addToValues(float dv)
{
    for (EnvelopeKey& key : m_keys)
        key.value += dv;
}

void Envelope::scaleValues(float factor)
{
    for (EnvelopeKey& key : m_keys)
        key.value *= factor;
}

float Envelope::firstTime() const
{
    settleEnds();
    return m_keys.empty() ? 0.0f : m_keys.front().time;
}

float Envelope::lastTime() const
{
    settleEnds();
    return m_keys.empty() ? 0.0f : m_keys.back().time;
}

Core::Ref<Envelope> Envelope::clone() const
{
    settle();
    Core::Ref<Envelope> copy(new Envelope);
    copy->m_keys = m_keys;
    copy->m_ordered = m_ordered;
    copy->m_bucketStart = m_bucketStart;
    copy->m_bucketScale = m_bucketScale;
    copy->m_indexedCount = m_indexedCount;
    copy->m_reserved = m_reserved;
    copy->m_pre = m_pre;
    copy->m_post = m_post;
    return copy;
}

}
