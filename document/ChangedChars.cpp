#include "ChangedChars.h"

#include <algorithm>
#include <bit>
#include <cstring>

int EditsAtLeast(std::string_view a, std::string_view b) {
    // Each byte value that one text holds more often than the other costs an edit for
    // every extra occurrence.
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
    // Parts that surely need more edits than the search may make are marked whole at
    // once, as the search would mark them after its every round; lines that differ
    // everywhere come to no more than a count of their bytes.
    // Nor can anything be kept unmarked when the parts share no run long enough to keep:
    // a line rewritten from scratch is marked whole without a search.
    if (n == 0 || m == 0 || (n + m > kMaxEdits && EditsAtLeast(a, b) > kMaxEdits) ||
        !SharesRun(a, b)) {
        markWhole();
        return;
    }
    // The greedy search for the shortest edit script, keeping each round's furthest
    // reaching x per diagonal k = x - y, so that the script can be read back. Round d
    // keeps the diagonals -d..d at m_trace[d * d + d + k].
    const int maxD = std::min(kMaxEdits, n + m);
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
