#pragma once

#include <cstddef>
#include <new>
#include <vector>

// Memory for the big arrays of a comparison (line indexes, store slabs, the engine's
// tables). On files of millions of lines most of the time would otherwise go to
// first-touch page faults, so large requests are mapped directly and asked to be backed
// by huge pages where the system allows it.
void* AllocLarge(std::size_t bytes);
void FreeLarge(void* p, std::size_t bytes);

template <class T> class CLargeAllocator {
public:
    using value_type = T;
    CLargeAllocator() = default;
    template <class U> CLargeAllocator(const CLargeAllocator<U>&) {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(AllocLarge(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) { FreeLarge(p, n * sizeof(T)); }
    template <class U> bool operator==(const CLargeAllocator<U>&) const { return true; }
};

template <class T> using CLargeVector = std::vector<T, CLargeAllocator<T>>;
