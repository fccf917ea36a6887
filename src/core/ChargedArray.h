#pragma once

#include "core/MemoryTotal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace Core {

// A vector whose storage is charged to the package's memory total: the
// charge is taken before anything is allocated (past the total it throws
// std::runtime_error naming `what` and leaves the array as it was), follows
// the storage when it grows, and is given back by clear and by the
// destructor. Reading is the vector's own.
template <class T>
class ChargedArray {
public:
    using value_type = T;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    ChargedArray() = default;
    ChargedArray(ChargedArray&&) noexcept = default;
    ChargedArray& operator=(ChargedArray&&) noexcept = default;
    // A copy is charged under the same name.
    ChargedArray(const ChargedArray& other) : m_what(other.m_what) { copyFrom(other); }
    ChargedArray& operator=(const ChargedArray& other)
    {
        if (this != &other) {
            m_what = other.m_what;
            copyFrom(other);
        }
        return *this;
    }

    // The bytes `count` elements hold; past what any total holds when the
    // product would not fit.
    static std::uint64_t bytesFor(std::uint64_t count)
    {
        return count > std::numeric_limits<std::uint64_t>::max() / sizeof(T) ? std::numeric_limits<std::uint64_t>::max()
                                                                            : count * sizeof(T);
    }

    // Room for `count` elements, charged under `what` (which later growth
    // uses as well).
    void reserve(std::size_t count, const std::string& what)
    {
        m_what = what;
        if (count > m_items.capacity())
            grow(count);
    }
    void resize(std::size_t count, const std::string& what)
    {
        reserve(count, what);
        m_items.resize(count);
    }
    // Within the room reserved these never charge.
    void resize(std::size_t count) { resize(count, m_what); }
    void assign(std::size_t count, const T& value) { assign(count, value, m_what); }
    void assign(std::size_t count, const T& value, const std::string& what)
    {
        reserve(count, what);
        m_items.assign(count, value);
    }
    // Charges from now on under `what`; the bytes held stay as they are.
    void rename(const std::string& what) { m_what = what; }
    // Room for exactly `count` elements, and never fewer than it holds,
    // keeping them, charged in this package's total. The new room is charged
    // in place of the old before it is allocated, at the larger of the two
    // while both exist; an earlier package's room counts as none here, so
    // only the new room is charged beside it. Past the total it throws and
    // the array is as it was.
    void setRoom(std::size_t count, const std::string& what)
    {
        count = std::max(count, m_items.size());
        const std::uint64_t counted = m_charge.getCountedBytes();
        if (count == m_items.capacity()) {
            m_charge.set(bytesFor(count), what);
            m_what = what;
            return;
        }
        m_charge.set(std::max(bytesFor(count), counted), what);
        m_what = what;
        std::vector<T> moved;
        try {
            moved.reserve(count);
        } catch (...) {
            // What it counted before, which fits.
            m_charge.set(counted, m_what);
            throw;
        }
        moved.insert(moved.end(), std::make_move_iterator(m_items.begin()), std::make_move_iterator(m_items.end()));
        m_items.swap(moved);
        m_charge.set(bytesFor(m_items.capacity()), m_what);
    }
    // Takes a vector built elsewhere; the charge comes first, and past the
    // total the vector is dropped.
    void adopt(std::vector<T>&& items, const std::string& what)
    {
        m_what = what;
        adopt(std::move(items));
    }
    // The same under the name reserved with: within the room reserved the
    // charge does not grow.
    void adopt(std::vector<T>&& items)
    {
        std::vector<T> taken(std::move(items));
        m_charge.set(bytesFor(std::max(taken.capacity(), m_items.capacity())), m_what);
        m_items = std::move(taken);
        m_charge.set(bytesFor(m_items.capacity()), m_what);
    }

    // Within the room reserved these never charge; past it they grow the
    // storage and its charge as a vector grows. The value may be one of the
    // array's own elements.
    void push_back(const T& value) { append(value); }
    void push_back(T&& value) { append(std::move(value)); }
    template <class... Args>
    T& emplace_back(Args&&... args)
    {
        return append(std::forward<Args>(args)...);
    }
    void insert(const_iterator at, std::initializer_list<T> values)
    {
        const std::size_t offset = static_cast<std::size_t>(at - m_items.cbegin());
        if (m_items.size() + values.size() > m_items.capacity())
            grow(std::max(m_items.size() + values.size(), 2 * m_items.size()));
        m_items.insert(m_items.cbegin() + static_cast<std::ptrdiff_t>(offset), values);
    }
    void pop_back() { m_items.pop_back(); }
    iterator erase(const_iterator first, const_iterator last) { return m_items.erase(first, last); }
    iterator erase(const_iterator at) { return m_items.erase(at); }

    // Empties the array and gives its bytes back.
    void clear()
    {
        std::vector<T>().swap(m_items);
        m_charge.clear();
    }
    // Empties the array and keeps its room (and charge) for refilling.
    void clearKeepingRoom() { m_items.clear(); }
    // Keeps the elements, gives back the room past them.
    void shrink_to_fit()
    {
        m_items.shrink_to_fit();
        m_charge.set(bytesFor(m_items.capacity()), m_what);
    }

    std::size_t size() const { return m_items.size(); }
    std::size_t capacity() const { return m_items.capacity(); }
    bool empty() const { return m_items.empty(); }
    T* data() { return m_items.data(); }
    const T* data() const { return m_items.data(); }
    T& operator[](std::size_t i) { return m_items[i]; }
    const T& operator[](std::size_t i) const { return m_items[i]; }
    T& back() { return m_items.back(); }
    const T& back() const { return m_items.back(); }
    T& front() { return m_items.front(); }
    const T& front() const { return m_items.front(); }
    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

    // Reads as the vector it wraps.
    const std::vector<T>& items() const { return m_items; }
    operator const std::vector<T>&() const { return m_items; }
    std::uint64_t getChargedBytes() const { return m_charge.getBytes(); }
    // The most the array could hold: what it holds in this package's total
    // and the room left.
    std::uint64_t getMostBytes() const { return m_charge.getMostBytes(); }

private:
    void grow(std::size_t count)
    {
        // Charged first, so that a refused size allocates nothing.
        m_charge.set(bytesFor(count), m_what);
        try {
            m_items.reserve(count);
        } catch (...) {
            m_charge.set(bytesFor(m_items.capacity()), m_what);
            throw;
        }
        m_charge.set(bytesFor(m_items.capacity()), m_what);
    }
    template <class... Args>
    T& append(Args&&... args)
    {
        if (m_items.size() < m_items.capacity())
            return m_items.emplace_back(std::forward<Args>(args)...);
        // Made before the growth moves the elements away: the arguments may
        // refer to one of them.
        T made(std::forward<Args>(args)...);
        grow(m_items.empty() ? 1 : 2 * m_items.size());
        return m_items.emplace_back(std::move(made));
    }
    void copyFrom(const ChargedArray& other)
    {
        std::vector<T> copy;
        if (other.size() > m_items.capacity())
            m_charge.set(bytesFor(other.size()), m_what);
        copy.reserve(other.size());
        copy.assign(other.m_items.begin(), other.m_items.end());
        m_items = std::move(copy);
        m_charge.set(bytesFor(m_items.capacity()), m_what);
    }

    std::vector<T> m_items;
    MemoryCharge m_charge;
    std::string m_what;
};

}
