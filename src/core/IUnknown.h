#pragma once
#include <atomic>

namespace kiln {

// Reference-counted base of devices, drivers, files, textures and the other shared objects.
// An object starts with one reference owned by whoever created it; drop() releases one and
// destroys the object when the last one goes.
class IUnknown {
public:
    IUnknown() = default;
    IUnknown(const IUnknown&) = delete;
    IUnknown& operator=(const IUnknown&) = delete;
    virtual ~IUnknown() = default;

    void grab() const { m_refCount.fetch_add(1, std::memory_order_relaxed); }

    // Returns true when this call destroyed the object.
    bool drop() const {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
            return true;
        }
        return false;
    }

    int getReferenceCount() const { return m_refCount.load(std::memory_order_relaxed); }

private:
    mutable std::atomic<int> m_refCount{1};
    void* m_reserved = nullptr; // reserved word of the base object; always null
};

// Drops p if set and nulls it.
template <class T>
inline void dropAndNull(T*& p) {
    if (p) {
        p->drop();
        p = nullptr;
    }
}

} // namespace kiln
