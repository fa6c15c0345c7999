#include "LineIds.h"

#include "SourceFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

inline std::string_view KeyOf(const CSourceFile& file, int line, bool ignoreWhiteSpace) {
    std::string_view text = file.GetLineView(line);
    return ignoreWhiteSpace ? CSourceFile::TrimView(text) : text;
}

std::uint64_t Read8(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

std::uint64_t Read4(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::uint64_t HashKey(std::string_view key) {
    // A multiply-and-fold hash over 8-byte words: fast on short lines and good enough
    // for an open-addressing table that compares whole keys on a hash match. Short
    // tails are read as overlapping fixed-size words, never past the key's end, so that
    // no line costs a call for a copy of odd length.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(key.data());
    std::size_t n = key.size();
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xC2B2AE3D27D4EB4Full);
    auto mix = [](std::uint64_t a, std::uint64_t b) {
        __uint128_t m =
            static_cast<__uint128_t>(a ^ 0xA0761D6478BD642Full) * (b ^ 0xE7037ED1A0B428DBull);
        return static_cast<std::uint64_t>(m) ^ static_cast<std::uint64_t>(m >> 64);
    };
    std::uint64_t a = 0, b = 0;
    if (n <= 16) {
        if (n >= 8) {
            a = Read8(p);
            b = Read8(p + n - 8);
        } else if (n >= 4) {
            a = Read4(p);
            b = Read4(p + n - 4);
        } else if (n > 0) {
            a = (std::uint64_t{p[0]} << 16) | (std::uint64_t{p[n >> 1]} << 8) | p[n - 1];
        }
    } else {
        std::size_t left = n;
        while (left > 16) {
            h = mix(h ^ Read8(p), Read8(p + 8));
            p += 16;
            left -= 16;
        }
        a = Read8(p + left - 16);
        b = Read8(p + left - 8);
    }
    return mix(h ^ a, b ^ n);
}

// Lines interned to small integers: equal keys get equal ids. The first file's lines
// are inserted, the second file's only looked up, so an id always names a line of A.
class CLineIds {
public:
    explicit CLineIds(int lines) {
        std::size_t capacity = 16;
        while (capacity < static_cast<std::size_t>(lines) * 2) {
            capacity <<= 1;
        }
        m_slots.assign(capacity, Slot{0, kNoLine});
        m_mask = capacity - 1;
        m_keys.reserve(static_cast<std::size_t>(lines));
    }

    // Lookups run ahead of use: the hash of a line a few places on is computed and its
    // slot fetched into the cache while the current line is placed, because on files of
    // millions of lines nearly every probe would otherwise wait for memory. (Fetching
    // the key a slot names as well, in a second stage, was measured slower: it has to
    // read the slot before its fetch has landed.)
    template <class KeyAt, class Use> void ForEachKey(int count, KeyAt keyAt, Use use) const {
        constexpr int kAhead = 16;
        std::uint64_t hashes[kAhead];
        for (int n = 0; n < count && n < kAhead; ++n) {
            hashes[n] = HashKey(keyAt(n));
            __builtin_prefetch(&m_slots[hashes[n] & m_mask]);
        }
        for (int n = 0; n < count; ++n) {
            std::uint64_t h = hashes[n % kAhead];
            if (n + kAhead < count) {
                std::uint64_t ahead = HashKey(keyAt(n + kAhead));
                hashes[n % kAhead] = ahead;
                __builtin_prefetch(&m_slots[ahead & m_mask]);
            }
            use(n, h);
        }
    }

    std::uint32_t Insert(std::string_view key, std::uint64_t h) {
        std::uint32_t tag = static_cast<std::uint32_t>(h >> 32);
        for (std::size_t s = h & m_mask;; s = (s + 1) & m_mask) {
            Slot& slot = m_slots[s];
            if (slot.m_nId == kNoLine) {
                slot = Slot{tag, static_cast<std::uint32_t>(m_keys.size())};
                m_keys.push_back(SKey{key.data(), key.size()});
                return slot.m_nId;
            }
            if (slot.m_nTag == tag && Same(slot.m_nId, key)) {
                return slot.m_nId;
            }
        }
    }

    std::uint32_t Find(std::string_view key, std::uint64_t h) const {
        std::uint32_t tag = static_cast<std::uint32_t>(h >> 32);
        for (std::size_t s = h & m_mask;; s = (s + 1) & m_mask) {
            const Slot& slot = m_slots[s];
            if (slot.m_nId == kNoLine) {
                return kNoLine;
            }
            if (slot.m_nTag == tag && Same(slot.m_nId, key)) {
                return slot.m_nId;
            }
        }
    }

    std::size_t Count() const { return m_keys.size(); }

private:
    struct Slot {
        std::uint32_t m_nTag;
        std::uint32_t m_nId;
    };
    // The key of an id's first line, kept by id so that a comparison goes to its text
    // in one step.
    struct SKey {
        const char* m_p;
        std::size_t m_n;
    };

    bool Same(std::uint32_t id, std::string_view key) const {
        const SKey& k = m_keys[id];
        return k.m_n == key.size() && std::memcmp(k.m_p, key.data(), k.m_n) == 0;
    }

    CLargeVector<Slot> m_slots;
    CLargeVector<SKey> m_keys;
    std::size_t m_mask = 0;
};

// How many lines from the start are equal in a and b, as far as the first blocks of
// both go (the caller goes on line by line): the lines lie there one after another, each
// ended by a NUL, so the equal lines are those whose NULs lie before the first byte that
// differs.
int CommonStartOfBlocks(const CSourceFile& a, const CSourceFile& b, int lines) {
    const std::string_view ta = a.LinesInBlock(0, lines);
    const std::string_view tb = b.LinesInBlock(0, lines);
    const std::size_t size = ta.size() < tb.size() ? ta.size() : tb.size();
    constexpr std::size_t kStep = 4096;
    std::size_t same = 0;
    while (same + kStep <= size && std::memcmp(ta.data() + same, tb.data() + same, kStep) == 0) {
        same += kStep;
    }
    while (same < size && ta[same] == tb[same]) {
        ++same;
    }
    return static_cast<int>(std::count(ta.data(), ta.data() + same, '\0'));
}

} // namespace

SInternedLines InternLines(const CSourceFile& a, const CSourceFile& b, bool ignoreWhiteSpace,
                           bool leavePrefixOut) {
    const int nA = a.m_nLines;
    const int nB = b.m_nLines;
    auto keyA = [&](int i) { return KeyOf(a, i, ignoreWhiteSpace); };
    auto keyB = [&](int j) { return KeyOf(b, j, ignoreWhiteSpace); };
    SInternedLines out;
    const int common = nA < nB ? nA : nB;
    if (!ignoreWhiteSpace) {
        out.m_nPrefix = CommonStartOfBlocks(a, b, common);
    }
    while (out.m_nPrefix < common && keyA(out.m_nPrefix) == keyB(out.m_nPrefix)) {
        ++out.m_nPrefix;
    }
    const int from = leavePrefixOut ? out.m_nPrefix : 0;
    const int countA = nA - from;
    auto keyAFrom = [&](int n) { return keyA(from + n); };
    auto keyBFrom = [&](int n) { return keyB(from + n); };
    CLineIds ids(countA);
    CLargeVector<std::uint32_t> idA(static_cast<std::size_t>(countA));
    ids.ForEachKey(countA, keyAFrom, [&](int n, std::uint64_t h) {
        idA[static_cast<std::size_t>(n)] = ids.Insert(keyAFrom(n), h);
    });
    out.m_occStart.assign(ids.Count() + 1, 0);
    for (std::uint32_t id : idA) {
        ++out.m_occStart[id + 1];
    }
    for (std::size_t n = 1; n < out.m_occStart.size(); ++n) {
        out.m_occStart[n] += out.m_occStart[n - 1];
    }
    out.m_occ.resize(static_cast<std::size_t>(countA));
    {
        CLargeVector<std::uint32_t> fill(out.m_occStart.begin(), out.m_occStart.end() - 1);
        for (int n = 0; n < countA; ++n) {
            out.m_occ[fill[idA[static_cast<std::size_t>(n)]]++] = from + n;
        }
    }
    // A's ids are done with before B's are made, which then take their memory.
    CLargeVector<std::uint32_t>().swap(idA);
    out.m_idB.assign(static_cast<std::size_t>(nB), kNoLine);
    ids.ForEachKey(nB - from, keyBFrom, [&](int n, std::uint64_t h) {
        out.m_idB[static_cast<std::size_t>(from + n)] = ids.Find(keyBFrom(n), h);
    });
    return out;
}
