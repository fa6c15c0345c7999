#include "LargeAlloc.h"

#include <cstdlib>
#include <sys/mman.h>

namespace {

// Below this, the ordinary heap is as fast and wastes less.
constexpr std::size_t kMapThreshold = 1 << 20;
constexpr std::size_t kHugePage = 2 << 20;

} // namespace

void* AllocLarge(std::size_t bytes) {
    if (bytes < kMapThreshold) {
        void* p = std::malloc(bytes ? bytes : 1);
        if (!p) {
            throw std::bad_alloc();
        }
        return p;
    }
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        throw std::bad_alloc();
    }
#ifdef MADV_HUGEPAGE
    if (bytes >= kHugePage) {
        ::madvise(p, bytes, MADV_HUGEPAGE); // a hint; refusal changes nothing
    }
#endif
    return p;
}

void FreeLarge(void* p, std::size_t bytes) {
    if (!p) {
        return;
    }
    if (bytes < kMapThreshold) {
        std::free(p);
    } else {
        ::munmap(p, bytes);
    }
}
