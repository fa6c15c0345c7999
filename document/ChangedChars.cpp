#include "ChangedChars.h"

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
    int counts[256] = {};
    for (const char c : a) {
        ++counts[static_cast<unsigned char>(c)];
    }
    for (const char c : b) {
        --counts[static_cast<unsigned char>(c)];
    }
    int bytes = 0;
    for (const int count : counts) {
        bytes += count < 0 ? -count : count;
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
    m_lastOld.assign(oldText);
    m_lastNew.assign(newText);
    m_bHaveLast = true;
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

constexpr std::size_t kRunBits = std::size_t{1} << 16;

// The bit of the run of three bytes at p.
std::size_t RunBit(const char* p) {
    const std::uint32_t run = static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) |
                              static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
                              static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 16;
    return (run * 0x9E3779B1u) >> 16;
}

} // namespace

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

// One step of the count over a word: steps = (steps + (steps & match)) | (steps & ~match),
// with the carry from the word below and to the word above.
inline std::uint64_t StepWord(std::uint64_t steps, std::uint64_t match, unsigned char& carry) {
#if defined(__x86_64__)
    unsigned long long sum;
    carry = _addcarry_u64(carry, steps, steps & match, &sum);
    return sum | (steps & ~match);
#else
    const unsigned __int128 sum = static_cast<unsigned __int128>(steps) + (steps & match) + carry;
    carry = static_cast<unsigned char>(sum >> 64);
    return static_cast<std::uint64_t>(sum) | (steps & ~match);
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
        m_byteRows[row * stride + (static_cast<std::size_t>(i) >> 6)] |= std::uint64_t{1} << (i & 63);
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
            unsigned char carry = 0;
            v0 = StepWord(v0, match[0], carry);
            v1 = StepWord(v1, match[1], carry);
            v2 = StepWord(v2, match[2], carry);
            v3 = StepWord(v3, match[3], carry);
            v4 = StepWord(v4, match[4], carry);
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
    if (n == 0 || m == 0) {
        markWhole();
        return;
    }
    // The greedy search for the shortest edit script, keeping each round's furthest
    // reaching x per diagonal k = x - y, so that the script can be read back. Round d
    // keeps the diagonals -d..d at m_trace[d * d + d + k].
    int maxD = std::min(kMaxEdits, n + m);
    const std::size_t rows = static_cast<std::size_t>(maxD) + 1;
    if (m_trace.size() < rows * rows) {
        m_trace.resize(rows * rows);
    }
    auto at = [&](int d, int k) -> int& {
        return m_trace[static_cast<std::size_t>(d) * d + static_cast<std::size_t>(d + k)];
    };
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
            // Nor can anything be kept unmarked when the parts share no run long enough
            // to keep: a line rewritten from scratch is marked whole, as after a search.
            if (n + m > kMaxEdits && ByteEditsAtLeast(a, b) > kMaxEdits) {
                break;
            }
            // Parts that many bytes long, that few edits apart, surely share such a run:
            // a script's common runs are at most one more than its edits, and runs of at
            // most two bytes each make n + m at most edits + 4 * (edits + 1).
            const int edits = EditsWithin(a, b, maxD);
            if (edits > maxD || (n + m <= 5 * edits + 4 && !SharesRun(a, b))) {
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
        // This round's row and the one before, indexed by diagonal.
        int* const row = &at(d, 0);
        const int* const before = d > 0 ? &at(d - 1, 0) : nullptr;
        for (int k = lowK; k <= highK; k += 2) {
            // Down from diagonal k + 1 or right from k - 1, whichever reaches further,
            // down on a tie: the same choice as reading back the script below makes.
            int x;
            if (d == 0) {
                x = 0;
            } else if (k == -d) {
                x = before[k + 1];
            } else if (k == d) {
                x = before[k - 1] + 1;
            } else {
                x = std::max(before[k + 1], before[k - 1] + 1);
            }
            int y = x - k;
            int room = std::min(n - x, m - y);
            const char* const pa = a.data() + x;
            const char* const pb = b.data() + y;
            int run = 0;
            // Eight bytes at a time where both have them: the runs near the diagonal of
            // two alike lines are long.
            if constexpr (std::endian::native == std::endian::little) {
                while (run + 8 <= room) {
                    std::uint64_t wa;
                    std::uint64_t wb;
                    std::memcpy(&wa, pa + run, 8);
                    std::memcpy(&wb, pb + run, 8);
                    if (wa != wb) {
                        run += __builtin_ctzll(wa ^ wb) >> 3;
                        room = run; // the run ends here
                        break;
                    }
                    run += 8;
                }
            }
            while (run < room && pa[run] == pb[run]) {
                ++run;
            }
            x += run;
            y += run;
            row[k] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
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
