#include "ChangedChars.h"

#include "TaskGroup.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// At most as many edits as turn a into b, from how often each byte occurs in them: each
// byte value that one text holds more often than the other costs an edit for every extra
// occurrence.
int ByteEditsAtLeast(std::string_view a, std::string_view b) {
    // Four tables, a byte in each in turn: a text of few distinct bytes would otherwise
    // make each count wait for the one before it to be stored.
    int counts[4][256] = {};
    const auto count = [&](std::string_view text, int step) {
        std::size_t i = 0;
        for (; i + 4 <= text.size(); i += 4) {
            counts[0][static_cast<unsigned char>(text[i])] += step;
            counts[1][static_cast<unsigned char>(text[i + 1])] += step;
            counts[2][static_cast<unsigned char>(text[i + 2])] += step;
            counts[3][static_cast<unsigned char>(text[i + 3])] += step;
        }
        for (; i < text.size(); ++i) {
            counts[0][static_cast<unsigned char>(text[i])] += step;
        }
    };
    count(a, 1);
    count(b, -1);
    int bytes = 0;
    for (int c = 0; c < 256; ++c) {
        const int difference = counts[0][c] + counts[1][c] + counts[2][c] + counts[3][c];
        bytes += difference < 0 ? -difference : difference;
    }
    return bytes;
}

} // namespace

int EditsAtLeast(std::string_view a, std::string_view b) {
    const int bytes = ByteEditsAtLeast(a, b);
    if (bytes > CChangedChars::kMaxEdits) {
        return bytes; // as far as the search needs to know
    }
    // The same for pairs of neighbouring bytes, which also tells texts apart that hold
    // the same bytes in other places: deleting or inserting one byte removes at most two
    // pairs and makes at most one, so an edit changes the counts by at most 3 in all.
    // Pairs are counted in fewer buckets than there are pairs; a bucket that mixes pairs
    // only hides differences, so the bound stays a bound.
    constexpr std::size_t kBuckets = 4096;
    int pairs[kBuckets] = {};
    const auto bucket = [](char first, char second) {
        return ((static_cast<std::size_t>(static_cast<unsigned char>(first)) << 6) ^
                static_cast<unsigned char>(second)) &
               (kBuckets - 1);
    };
    for (std::size_t i = 1; i < a.size(); ++i) {
        ++pairs[bucket(a[i - 1], a[i])];
    }
    for (std::size_t i = 1; i < b.size(); ++i) {
        --pairs[bucket(b[i - 1], b[i])];
    }
    int pairEdits = 0;
    for (const int count : pairs) {
        pairEdits += count < 0 ? -count : count;
    }
    pairEdits = (pairEdits + 2) / 3;
    return bytes > pairEdits ? bytes : pairEdits;
}

void CChangedChars::Compare(std::string_view oldText, std::string_view newText) {
    if (m_bHaveLast && oldText == m_lastOld && newText == m_lastNew) {
        return;
    }
    m_bHaveLast = false;
    m_old.clear();
    m_new.clear();
    if (oldText.size() > kMaxPairLength || newText.size() > kMaxPairLength) {
        if (!oldText.empty()) {
            m_old.push_back({0, static_cast<std::uint32_t>(oldText.size())});
        }
        if (!newText.empty()) {
            m_new.push_back({0, static_cast<std::uint32_t>(newText.size())});
        }
        return;
    }
    std::size_t head = 0;
    const std::size_t shorter = std::min(oldText.size(), newText.size());
    while (head < shorter && oldText[head] == newText[head]) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < shorter - head &&
           oldText[oldText.size() - 1 - tail] == newText[newText.size() - 1 - tail]) {
        ++tail;
    }
    const std::string_view a = oldText.substr(head, oldText.size() - head - tail);
    const std::string_view b = newText.substr(head, newText.size() - head - tail);
    CompareMiddle(a, b, static_cast<std::uint32_t>(head));
    if (m_bKeepLast) {
        m_lastOld.assign(oldText);
        m_lastNew.assign(newText);
        m_bHaveLast = true;
    }
    // The ranges were found on the middle parts; widening needs the whole lines.
    std::vector<SCharRange>* sides[2] = {&m_old, &m_new};
    const std::string_view texts[2] = {oldText, newText};
    for (int side = 0; side < 2; ++side) {
        std::vector<SCharRange>& ranges = *sides[side];
        std::size_t kept = 0;
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            SCharRange r = ranges[i];
            auto continuation = [&](std::uint32_t at) {
                return (static_cast<unsigned char>(texts[side][at]) & 0xC0) == 0x80;
            };
            while (r.m_nBegin > 0 && continuation(r.m_nBegin)) {
                --r.m_nBegin;
            }
            while (r.m_nEnd < texts[side].size() && continuation(r.m_nEnd)) {
                ++r.m_nEnd;
            }
            if (kept > 0 && ranges[kept - 1].m_nEnd >= r.m_nBegin) {
                ranges[kept - 1].m_nEnd = std::max(ranges[kept - 1].m_nEnd, r.m_nEnd);
            } else {
                ranges[kept++] = r;
            }
        }
        ranges.resize(kept);
    }
}

namespace {

// The bytes in which the texts at pa and pb agree, up to room (none when room <= 0).
inline int CommonRun(const char* pa, const char* pb, int room) {
    int run = 0;
    // Eight bytes at a time where both have them: the runs near the diagonal of two
    // alike lines are long.
    if constexpr (std::endian::native == std::endian::little) {
        while (run + 8 <= room) {
            std::uint64_t wa;
            std::uint64_t wb;
            std::memcpy(&wa, pa + run, 8);
            std::memcpy(&wb, pb + run, 8);
            if (wa != wb) {
                return run + (__builtin_ctzll(wa ^ wb) >> 3);
            }
            run += 8;
        }
    }
    while (run < room && pa[run] == pb[run]) {
        ++run;
    }
    return run;
}

// A round writes up to this many words from its first diagonal on (see RoundWide).
constexpr std::size_t kRoundLanes = 8;

// One round d > 0 of the search over the diagonals lowK, lowK + 2, ..., highK: the
// furthest x of diagonal k goes to row[(k + d) / 2], from the round before's row (with
// its sentinels). True when a diagonal reaches the end.
struct SRound {
    const char* m_pA;
    const char* m_pB;
    int m_nA;
    int m_nB;
    int m_nD;
    int m_nLowK;
    int m_nHighK;
    const int* m_pBefore;
    int* m_pRow;
};

// The rounds take the round's fields into locals first: the row is written through a
// pointer to int, which as far as the compiler knows could change them.
bool RoundPlain(const SRound& round) {
    const SRound r = round;
    for (int k = r.m_nLowK; k <= r.m_nHighK; k += 2) {
        const int i = (k + r.m_nD) / 2;
        int x = std::max(r.m_pBefore[i], r.m_pBefore[i - 1] + 1);
        const int y = x - k;
        x += CommonRun(r.m_pA + x, r.m_pB + y, std::min(r.m_nA - x, r.m_nB - y));
        r.m_pRow[i] = x;
        if (x >= r.m_nA && x - k >= r.m_nB) {
            return true;
        }
    }
    return false;
}

#if defined(__x86_64__)
constexpr bool kWideBuilt = true;

// The same round, eight diagonals at a time: their steps, and the first four bytes of each
// one's common run compared, at once; a diagonal whose four bytes all agree has the rest of
// its run read as in RoundPlain. Most diagonals of two lines that differ in many places
// have a short common run or none. wideA and wideB are the texts with four bytes of room
// past their ends. The words past the last diagonal that the eight lanes cover are written
// too, with values that nothing reads.
__attribute__((target("avx2"))) bool RoundWide(const SRound& round, const char* wideA,
                                               const char* wideB) {
    const SRound r = round;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i lane2 = _mm256_add_epi32(lane, lane);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i none = _mm256_set1_epi32(-1);
    const __m256i byte1 = _mm256_set1_epi32(0xFF);
    const __m256i byte2 = _mm256_set1_epi32(0xFFFF);
    const __m256i byte3 = _mm256_set1_epi32(0xFFFFFF);
    const __m256i four = _mm256_set1_epi32(4);
    const __m256i lengthA = _mm256_set1_epi32(r.m_nA);
    const __m256i lengthB = _mm256_set1_epi32(r.m_nB);
    const __m256i lastA = _mm256_set1_epi32(r.m_nA - 1);
    const __m256i lastB = _mm256_set1_epi32(r.m_nB - 1);
    const auto* const baseA = reinterpret_cast<const int*>(wideA);
    const auto* const baseB = reinterpret_cast<const int*>(wideB);
    for (int k0 = r.m_nLowK; k0 <= r.m_nHighK; k0 += 16) {
        const int i0 = (k0 + r.m_nD) / 2;
        const int lanes = std::min(8, (r.m_nHighK - k0) / 2 + 1);
        const __m256i used = _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), lane);
        const __m256i k = _mm256_add_epi32(_mm256_set1_epi32(k0), lane2);
        const __m256i down = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.m_pBefore + i0));
        const __m256i right = _mm256_add_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.m_pBefore + i0 - 1)), one);
        const __m256i x = _mm256_max_epi32(down, right);
        const __m256i y = _mm256_sub_epi32(x, k);
        const __m256i inside =
            _mm256_and_si256(_mm256_and_si256(used, _mm256_cmpgt_epi32(x, none)),
                             _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(lengthA, x),
                                                               _mm256_cmpgt_epi32(lengthB, y)),
                                              _mm256_cmpgt_epi32(y, none)));
        const __m256i fromA =
            _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), baseA, x, inside, 1);
        const __m256i fromB =
            _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), baseB, y, inside, 1);
        // The run within the four bytes read: as many of them as agree from the first
        // on, no more than are left on either side (the room past the ends reads as
        // zeros on both). Only a lane whose four bytes all agree, with more left, reads
        // on, one at a time.
        const __m256i differ = _mm256_xor_si256(fromA, fromB);
        const __m256i zero = _mm256_setzero_si256();
        const __m256i agree = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_cmpeq_epi32(_mm256_and_si256(differ, byte1), zero),
                             _mm256_cmpeq_epi32(_mm256_and_si256(differ, byte2), zero)),
            _mm256_add_epi32(_mm256_cmpeq_epi32(_mm256_and_si256(differ, byte3), zero),
                             _mm256_cmpeq_epi32(differ, zero)));
        const __m256i room =
            _mm256_min_epi32(_mm256_sub_epi32(lengthA, x), _mm256_sub_epi32(lengthB, y));
        const __m256i run = _mm256_and_si256(
            inside, _mm256_min_epi32(_mm256_sub_epi32(zero, agree), room));
        __m256i reached = _mm256_add_epi32(x, run);
        const __m256i more = _mm256_and_si256(
            _mm256_and_si256(inside, _mm256_cmpeq_epi32(differ, zero)),
            _mm256_cmpgt_epi32(room, four));
        unsigned runs = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(more)));
        if (runs != 0) {
            alignas(32) int start[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(start), reached);
            for (; runs != 0; runs &= runs - 1) {
                const int l = std::countr_zero(runs);
                const int xl = start[l];
                const int yl = xl - (k0 + 2 * l);
                const int rest =
                    CommonRun(r.m_pA + xl, r.m_pB + yl, std::min(r.m_nA - xl, r.m_nB - yl));
                reached = _mm256_blendv_epi8(reached, _mm256_set1_epi32(xl + rest),
                                             _mm256_cmpeq_epi32(lane, _mm256_set1_epi32(l)));
            }
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.m_pRow + i0), reached);
        const __m256i end = _mm256_and_si256(
            used, _mm256_and_si256(_mm256_cmpgt_epi32(reached, lastA),
                                   _mm256_cmpgt_epi32(_mm256_sub_epi32(reached, k), lastB)));
        if (!_mm256_testz_si256(end, end)) {
            return true;
        }
    }
    return false;
}
#else
constexpr bool kWideBuilt = false;

bool RoundWide(const SRound& r, const char*, const char*) {
    return RoundPlain(r);
}
#endif

constexpr std::size_t kRunBits = std::size_t{1} << 16;

// The bit of the run of three bytes at p.
std::size_t RunBit(const char* p) {
    const std::uint32_t run = static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) |
                              static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
                              static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 16;
    return (run * 0x9E3779B1u) >> 16;
}

} // namespace

CChangedChars::CChangedChars() {
#if defined(__x86_64__)
    m_bWide = __builtin_cpu_supports("avx2");
#endif
}

void CChangedChars::SetWideRounds(bool wide) {
    m_bWide = wide && kWideBuilt;
}

bool CChangedChars::SharesRun(std::string_view a, std::string_view b) {
    static_assert(kMinCommonRun == 3, "the runs are hashed three bytes at a time");
    if (a.size() < 3 || b.size() < 3) {
        return false;
    }
    if (m_runBits.empty()) {
        m_runBits.assign(kRunBits / 64, 0);
    }
    for (std::size_t i = 0; i + 3 <= a.size(); ++i) {
        const std::size_t bit = RunBit(a.data() + i);
        m_runBits[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }
    bool shared = false;
    for (std::size_t i = 0; i + 3 <= b.size() && !shared; ++i) {
        const std::size_t bit = RunBit(b.data() + i);
        shared = (m_runBits[bit >> 6] >> (bit & 63) & 1) != 0;
    }
    for (std::size_t i = 0; i + 3 <= a.size(); ++i) {
        const std::size_t bit = RunBit(a.data() + i);
        m_runBits[bit >> 6] = 0;
    }
    return shared;
}

namespace {

constexpr std::size_t kBandWords = 5;

// One step of the count over the five words of the band: with u = steps & match, steps =
// (steps + u) | (steps ^ u), the sum taken over all 320 bits.
inline void StepBand(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3,
                     std::uint64_t& v4, const std::uint64_t* match) {
#if defined(__x86_64__)
    // The step is what the next one waits for, and the carry runs through all five words:
    // one chain of add and adc, with every word in a register. Written out by the
    // compiler, the carry went from word to word through a register of its own and the
    // words through the stack, three times as long.
    std::uint64_t u0, u1, u2, u3, u4, scratch;
    asm("mov %[v0], %[u0]\n\t"
        "and (%[m]), %[u0]\n\t"
        "mov %[v1], %[u1]\n\t"
        "and 8(%[m]), %[u1]\n\t"
        "mov %[v2], %[u2]\n\t"
        "and 16(%[m]), %[u2]\n\t"
        "mov %[v3], %[u3]\n\t"
        "and 24(%[m]), %[u3]\n\t"
        "mov %[v4], %[u4]\n\t"
        "and 32(%[m]), %[u4]\n\t"
        // u = v + u, the carry from word to word
        "add %[v0], %[u0]\n\t"
        "adc %[v1], %[u1]\n\t"
        "adc %[v2], %[u2]\n\t"
        "adc %[v3], %[u3]\n\t"
        "adc %[v4], %[u4]\n\t"
        // v = (v ^ (v & match)) | u
        "mov %[v0], %[s]\n\t"
        "and (%[m]), %[s]\n\t"
        "xor %[s], %[v0]\n\t"
        "or %[u0], %[v0]\n\t"
        "mov %[v1], %[s]\n\t"
        "and 8(%[m]), %[s]\n\t"
        "xor %[s], %[v1]\n\t"
        "or %[u1], %[v1]\n\t"
        "mov %[v2], %[s]\n\t"
        "and 16(%[m]), %[s]\n\t"
        "xor %[s], %[v2]\n\t"
        "or %[u2], %[v2]\n\t"
        "mov %[v3], %[s]\n\t"
        "and 24(%[m]), %[s]\n\t"
        "xor %[s], %[v3]\n\t"
        "or %[u3], %[v3]\n\t"
        "mov %[v4], %[s]\n\t"
        "and 32(%[m]), %[s]\n\t"
        "xor %[s], %[v4]\n\t"
        "or %[u4], %[v4]"
        : [v0] "+r"(v0), [v1] "+r"(v1), [v2] "+r"(v2), [v3] "+r"(v3), [v4] "+r"(v4), [u0] "=&r"(u0),
          [u1] "=&r"(u1), [u2] "=&r"(u2), [u3] "=&r"(u3), [u4] "=&r"(u4), [s] "=&r"(scratch)
        : [m] "r"(match), "m"(*reinterpret_cast<const std::uint64_t(*)[5]>(match))
        : "cc");
#else
    const std::uint64_t u[5] = {v0 & match[0], v1 & match[1], v2 & match[2], v3 & match[3],
                                v4 & match[4]};
    std::uint64_t* const v[5] = {&v0, &v1, &v2, &v3, &v4};
    std::uint64_t carry = 0;
    for (int w = 0; w < 5; ++w) {
        const unsigned __int128 sum = static_cast<unsigned __int128>(*v[w]) + u[w] + carry;
        carry = static_cast<std::uint64_t>(sum >> 64);
        *v[w] = static_cast<std::uint64_t>(sum) | (*v[w] ^ u[w]);
    }
#endif
}

} // namespace

int CChangedChars::EditsWithin(std::string_view a, std::string_view b, int limit) {
    // The longer part goes down the bits, the shorter one across, a step a byte: the
    // count is the same either way round, and the steps are as few as they can be.
    const std::string_view down = a.size() >= b.size() ? a : b;
    const std::string_view across = a.size() >= b.size() ? b : a;
    const int n = static_cast<int>(down.size());
    const int m = static_cast<int>(across.size());
    limit = std::clamp(limit, 0, kMaxEdits); // the band's words hold no more
    const int gap = n - m;
    if (gap > limit) {
        return gap;
    }
    if (m == 0) {
        return n;
    }
    // A script of at most limit edits keeps to the diagonals k = i - j (i bytes of down
    // and j of across taken) from which both the start and the end are within reach:
    // |k| + |k - gap| <= limit.
    const int spare = (limit - gap) / 2;
    const int lowK = -spare; // the highest is gap + spare
    const std::size_t words = (static_cast<std::size_t>(n) + 63) / 64;
    // Each byte's row has room for a step's words past the end.
    const std::size_t stride = words + kBandWords;
    // Row 0 is for the bytes down does not hold: no bit set. The others are added as
    // their bytes are met.
    std::uint8_t held[256];
    std::size_t distinct = 0;
    m_byteRows.assign(stride, 0);
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(down[i]);
        std::uint16_t row = m_rowOfByte[c];
        if (row == 0) {
            held[distinct++] = c;
            row = static_cast<std::uint16_t>(distinct);
            m_rowOfByte[c] = row;
            m_byteRows.resize(m_byteRows.size() + stride, 0);
        }
        const std::uint64_t bit = std::uint64_t{1} << (i & 63);
        m_byteRows[row * stride + (static_cast<std::size_t>(i) >> 6)] |= bit;
    }
    // Bit i of the steps is 0 where the longest common subsequence of across's first j
    // bytes and down's first i + 1 bytes is one longer than with down's first i (the
    // step counting of Allison and Dix, as Hyyro writes it: V' = (V + (V & M)) | (V & ~M)).
    // Only the words over the diagonals within reach are stepped, each step's carry
    // starting at 0 below them: the bits left behind keep what they had, and those above,
    // never reached yet, say 0. Either way a count no higher than the true one, so the
    // subsequence found is never longer than the longest; and as a script within limit
    // keeps to the stepped diagonals, within limit it is the longest.
    // The diagonals within reach span at most limit + 1 bits, so kBandWords words from the
    // first one's always cover them; stepping the words past them too (up to kBandWords
    // words past the end, which match nothing and keep their bits) only takes in more
    // diagonals, and a fixed count lets the carry run through the words unbroken.
    static_assert(kMaxEdits + 1 + 63 <= kBandWords * 64);
    m_steps.assign(words + kBandWords, ~std::uint64_t{0});
    std::uint64_t* const steps = m_steps.data();
    const std::uint64_t* const rows = m_byteRows.data();
    // The words stepped stay the same for 64 steps at a time, and are held in registers
    // meanwhile: each step needs the last one's words, and a round trip through memory
    // for them would take longer than the step.
    for (int j = 0; j < m;) {
        const auto first = static_cast<std::size_t>(std::max(j + lowK, 0)) >> 6;
        const int end = std::min(m, static_cast<int>(first + 1) * 64 - lowK);
        static_assert(kBandWords == 5);
        std::uint64_t* const at = steps + first;
        std::uint64_t v0 = at[0], v1 = at[1], v2 = at[2], v3 = at[3], v4 = at[4];
        const std::uint64_t* const from = rows + first;
        for (; j < end; ++j) {
            const std::uint64_t* const match =
                from + m_rowOfByte[static_cast<unsigned char>(across[j])] * stride;
            StepBand(v0, v1, v2, v3, v4, match);
        }
        at[0] = v0;
        at[1] = v1;
        at[2] = v2;
        at[3] = v3;
        at[4] = v4;
    }
    for (std::size_t k = 0; k < distinct; ++k) {
        m_rowOfByte[held[k]] = 0;
    }
    int common = 0;
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t taken = ~steps[w];
        if (w + 1 == words && (n & 63) != 0) {
            taken &= (std::uint64_t{1} << (n & 63)) - 1;
        }
        common += std::popcount(taken);
    }
    return n + m - 2 * common;
}

void CChangedChars::CompareMiddle(std::string_view a, std::string_view b, std::uint32_t offset) {
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    auto markWhole = [&] {
        if (n > 0) {
            m_old.push_back({offset, offset + static_cast<std::uint32_t>(n)});
        }
        if (m > 0) {
            m_new.push_back({offset, offset + static_cast<std::uint32_t>(m)});
        }
    };
    // Nothing can be kept unmarked when the parts share no run long enough to keep: a
    // line rewritten from scratch is marked whole without a search. Parts that share none
    // need more edits than their length tells: a script's common runs are at most one
    // more than its edits, and runs of at most two bytes each make n + m at most
    // edits + 4 * (edits + 1). So longer parts within the most edits share a run, and
    // for them the test would only cost.
    if (n == 0 || m == 0 || (n + m <= 5 * kMaxEdits + 4 && !SharesRun(a, b))) {
        markWhole();
        return;
    }
    // The greedy search for the shortest edit script, keeping each round's furthest
    // reaching x per diagonal k = x - y, so that the script can be read back. Round d
    // keeps its diagonals -d, -d + 2, ..., d one after another, diagonal k at
    // RowOf(d)[(k + d) / 2], between two sentinels that stand for the diagonals past its
    // ends: round d + 1 then finds both neighbours of diagonal k at RowOf(d)[i - 1] and
    // RowOf(d)[i], i = (k + d + 1) / 2, with no test for the ends.
    int maxD = std::min(kMaxEdits, n + m);
    const auto rowStart = [](int d) { return static_cast<std::size_t>(d) * (d + 5) / 2 + 1; };
    // Room for the last row, and for the words a round writes past its last diagonal.
    const std::size_t traceSize = rowStart(maxD + 1) + kRoundLanes;
    if (m_trace.size() < traceSize) {
        m_trace.resize(traceSize);
    }
    const auto rowOf = [&](int d) { return m_trace.data() + rowStart(d); };
    auto at = [&](int d, int k) -> int { return rowOf(d)[(k + d) / 2]; };
    if (m_bWide) {
        // The rounds compare the bytes of several diagonals at once, four bytes at each
        // place: copies with room past their ends.
        m_wideA.assign(a);
        m_wideA.append(4, '\0');
        m_wideB.assign(b);
        m_wideB.append(4, '\0');
    }
    // A point on diagonal k is at least |k - (n - m)| edits from the end, so round d
    // leaves out the diagonals from which the end lies beyond maxD: the rounds after it
    // read them only for diagonals left out as well, and the diagonals kept, and the
    // script, come out as without leaving any out.
    const int endK = n - m;
    int found = -1;
    for (int d = 0; d <= maxD && found < 0; ++d) {
        if (d == kRoundsBeforeCounting) {
            // The pair is more than a few edits apart, and the rounds left would cost
            // more than telling how far apart it is. Parts that surely need more edits
            // than the search may make are marked whole at once, as the search would
            // mark them after its every round: lines that differ everywhere come to no
            // more than a count of their bytes, the others to a count of their edits.
            // (Counting pairs of neighbouring bytes too, as EditsAtLeast does, tells no
            // pair apart that the count of edits does not, and every pair would pay it.)
            if (n + m > kMaxEdits && ByteEditsAtLeast(a, b) > kMaxEdits) {
                break;
            }
            const int edits = EditsWithin(a, b, maxD);
            if (edits > maxD) {
                break;
            }
            // The end's distance narrows the diagonals the rounds left keep to those from
            // which it lies within reach. The rounds so far kept more diagonals than
            // that, so the ones still kept have what they would have had.
            maxD = edits;
        }
        const int reach = maxD - d;
        int lowK = std::max(-d, endK - reach);
        lowK += (lowK + d) & 1; // the diagonals of round d have d's parity
        const int highK = std::min(d, endK + reach);
        int* const row = rowOf(d);
        if (d == 0) {
            row[0] = CommonRun(a.data(), b.data(), std::min(n, m));
            found = row[0] >= n && row[0] >= m ? 0 : -1;
        } else {
            // Down from diagonal k + 1 or right from k - 1, whichever reaches further:
            // the step that reading back the script below takes.
            const int* const before = rowOf(d - 1);
            const SRound round{a.data(), b.data(), n, m, d, lowK, highK, before, row};
            found = (m_bWide ? RoundWide(round, m_wideA.data(), m_wideB.data()) : RoundPlain(round))
                        ? d
                        : -1;
        }
        // The sentinels: before the first diagonal one that never reaches further, after
        // the last one from which a step right reaches no further.
        row[-1] = -2;
        row[d + 1] = -1;
    }
    if (found < 0) {
        markWhole();
        return;
    }
    // Back from the end: each round's step, then the common run that followed it.
    m_snakes.clear();
    int x = n;
    int y = m;
    for (int d = found; d > 0; --d) {
        const int k = x - y;
        int prevK;
        if (k == -d || (k != d && at(d - 1, k - 1) < at(d - 1, k + 1))) {
            prevK = k + 1;
        } else {
            prevK = k - 1;
        }
        const int prevX = at(d - 1, prevK);
        const int prevY = prevX - prevK;
        const int startX = prevK == k + 1 ? prevX : prevX + 1;
        const int startY = startX - k;
        if (x > startX) {
            m_snakes.push_back({startX, startY, x - startX});
        }
        x = prevX;
        y = prevY;
    }
    if (x > 0) {
        m_snakes.push_back({0, 0, x});
    }
    // Forward again, over the runs long enough to keep; between them, the changes.
    int ax = 0;
    int by = 0;
    for (auto it = m_snakes.rbegin(); it != m_snakes.rend(); ++it) {
        if (it->m_nLength < static_cast<int>(kMinCommonRun)) {
            continue;
        }
        if (it->m_nX > ax) {
            m_old.push_back({offset + static_cast<std::uint32_t>(ax),
                             offset + static_cast<std::uint32_t>(it->m_nX)});
        }
        if (it->m_nY > by) {
            m_new.push_back({offset + static_cast<std::uint32_t>(by),
                             offset + static_cast<std::uint32_t>(it->m_nY)});
        }
        ax = it->m_nX + it->m_nLength;
        by = it->m_nY + it->m_nLength;
    }
    if (n > ax) {
        m_old.push_back({offset + static_cast<std::uint32_t>(ax), offset + static_cast<std::uint32_t>(n)});
    }
    if (m > by) {
        m_new.push_back({offset + static_cast<std::uint32_t>(by), offset + static_cast<std::uint32_t>(m)});
    }
}

CListingMarks::CListingMarks(CTaskGroup* group, std::size_t batchBytes, std::size_t mostKept)
    : m_pGroup(group), m_nBatchBytes(batchBytes), m_nMostKept(mostKept) {
    // A short pair's new side is kept or compared again: the copy of each pair's texts
    // that would let the search skip that second comparison costs more than it saves.
    m_shortSearch.SetKeepsLastPair(false);
}

CListingMarks::~CListingMarks() = default;

std::unique_ptr<CChangedChars> CListingMarks::TakeSearch() {
    {
        std::lock_guard<std::mutex> guard(m_searchLock);
        if (!m_searches.empty()) {
            std::unique_ptr<CChangedChars> search = std::move(m_searches.back());
            m_searches.pop_back();
            return search;
        }
    }
    auto search = std::make_unique<CChangedChars>();
    search->SetKeepsLastPair(false); // each pair is compared once
    return search;
}

void CListingMarks::GiveBackSearch(std::unique_ptr<CChangedChars> search) {
    std::lock_guard<std::mutex> guard(m_searchLock);
    m_searches.push_back(std::move(search));
}

std::ptrdiff_t CListingMarks::SRangeRun::Search(std::int64_t row) {
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), row);
    if (at == m_rows.end() || *at != row) {
        return -1;
    }
    m_nHint = static_cast<std::size_t>(at - m_rows.begin());
    return static_cast<std::ptrdiff_t>(m_nHint);
}

void CListingMarks::CompareBatch(std::int64_t row) {
    m_nCompared += m_batch.size();
    m_batchOld.Clear();
    if (!m_keptNew.m_rows.empty() &&
        (m_keptNew.m_rows.back() < row || m_batch.empty() ||
         m_batch.front().m_lNewRow <= m_keptNew.m_rows.back() ||
         m_keptNew.m_ranges.size() + m_keptNew.m_ends.size() >= m_nMostKept)) {
        m_keptNew.Clear();
    }
    // Tasks of about the same bytes each, a few for each thread, so that a thread that
    // drew slow pairs holds up the others little; none so small that handing it out
    // costs more than it does.
    constexpr std::size_t kLeastTaskBytes = 8 * 1024;
    constexpr std::size_t kPairCost = 32;
    std::size_t total = 0;
    for (const SPairText& pair : m_batch) {
        total += pair.m_old.size() + pair.m_new.size() + kPairCost;
    }
    const int threads = m_pGroup != nullptr ? m_pGroup->Threads() : 1;
    std::size_t tasks = 1;
    if (threads > 1) {
        tasks = std::min({total / kLeastTaskBytes + 1, static_cast<std::size_t>(threads) * 16,
                          m_batch.size()});
    }
    m_taskStarts.assign(1, 0);
    std::size_t bytes = 0;
    for (std::size_t p = 0; p < m_batch.size() && m_taskStarts.size() < tasks; ++p) {
        bytes += m_batch[p].m_old.size() + m_batch[p].m_new.size() + kPairCost;
        if (bytes * tasks >= total * m_taskStarts.size()) {
            m_taskStarts.push_back(p + 1);
        }
    }
    m_taskStarts.push_back(m_batch.size());
    tasks = m_taskStarts.size() - 1;
    if (m_taskOut.size() < tasks) {
        m_taskOut.resize(tasks);
    }
    auto compare = [&](int k) {
        STaskOut& out = m_taskOut[static_cast<std::size_t>(k)];
        out.m_old.Clear();
        out.m_new.Clear();
        std::unique_ptr<CChangedChars> search = TakeSearch();
        const auto append = [](SRangeRun& side, const std::vector<SCharRange>& ranges) {
            side.m_ranges.insert(side.m_ranges.end(), ranges.begin(), ranges.end());
            side.m_ends.push_back(static_cast<std::uint32_t>(side.m_ranges.size()));
        };
        for (std::size_t p = m_taskStarts[static_cast<std::size_t>(k)];
             p < m_taskStarts[static_cast<std::size_t>(k) + 1]; ++p) {
            search->Compare(m_batch[p].m_old, m_batch[p].m_new);
            append(out.m_old, search->OldRanges());
            append(out.m_new, search->NewRanges());
        }
        GiveBackSearch(std::move(search));
    };
    if (tasks == 1) {
        compare(0);
    } else {
        m_pGroup->Run(static_cast<int>(tasks), [&](int k) { compare(k); });
    }
    // The tasks' pairs one after another, as the batch has them.
    const auto take = [](SRangeRun& to, const SRangeRun& from) {
        const auto offset = static_cast<std::uint32_t>(to.m_ranges.size());
        to.m_ranges.insert(to.m_ranges.end(), from.m_ranges.begin(), from.m_ranges.end());
        for (const std::uint32_t end : from.m_ends) {
            to.m_ends.push_back(end + offset);
        }
    };
    for (std::size_t k = 0; k < tasks; ++k) {
        take(m_batchOld, m_taskOut[k].m_old);
        take(m_keptNew, m_taskOut[k].m_new);
    }
    for (const SPairText& pair : m_batch) {
        m_batchOld.m_rows.push_back(pair.m_lOldRow);
        m_keptNew.m_rows.push_back(pair.m_lNewRow);
    }
}
