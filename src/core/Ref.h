#pragma once

#include <cstdint>
#include <type_traits>

namespace Core {

// Root of every shared object. The count is a plain integer: one thread only.
class Countable {
public:
    Countable() = default;
    // A copy is a new object: it starts unowned, whatever the source's count.
    Countable(const Countable&) {}
    Countable& operator=(const Countable&) { return *this; }
    virtual ~Countable() = default;

    std::int32_t addRef() { return ++m_refCount; }
    // Destroys the object when the count reaches 0; returns the new count.
    std::int32_t release()
    {
        const std::int32_t count = --m_refCount;
        if (count == 0)
            delete this;
        return count;
    }
    std::int32_t getRefCount() const { return m_refCount; }

private:
    std::int32_t m_refCount = 0;
};

// Intrusive handle: owns one reference of the object it holds.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : m_ptr(p) { acquire(m_ptr); }
    Ref(const Ref& other) : m_ptr(other.m_ptr) { acquire(m_ptr); }
    Ref(Ref&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : m_ptr(other.get()) { acquire(m_ptr); }
    ~Ref() { reset(); }

    Ref& operator=(const Ref& other)
    {
        if (this != &other)
            assign(other.m_ptr);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept
    {
        if (this != &other) {
            T* old = m_ptr;
            m_ptr = other.m_ptr;
            other.m_ptr = nullptr;
            drop(old);
        }
        return *this;
    }
    Ref& operator=(T* p)
    {
        assign(p);
        return *this;
    }

    void reset()
    {
        T* old = m_ptr;
        m_ptr = nullptr;
        drop(old);
    }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    bool operator!() const { return m_ptr == nullptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

    bool operator==(const T* p) const { return m_ptr == p; }
    bool operator!=(const T* p) const { return m_ptr != p; }
    bool operator==(std::nullptr_t) const { return m_ptr == nullptr; }
    bool operator!=(std::nullptr_t) const { return m_ptr != nullptr; }
    bool operator==(const Ref& other) const { return m_ptr == other.m_ptr; }
    bool operator!=(const Ref& other) const { return m_ptr != other.m_ptr; }

private:
    static void acquire(T* p)
    {
        if (p)
            static_cast<Countable*>(p)->addRef();
    }
    static void drop(T* p)
    {
        if (p)
            static_cast<Countable*>(p)->release();
    }
    // Take the new reference before letting go of the old one, so assigning
    // the held pointer again never destroys it.
    void assign(T* p)
    {
        acquire(p);
        T* old = m_ptr;
        m_ptr = p;
        drop(old);
    }

    T* m_ptr = nullptr;
};

}
