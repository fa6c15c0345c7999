#include "LineIds.h"

#include "SourceFile.h"
#include "TaskGroup.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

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

// Lookups run ahead of use: the hash of a line a few places on is computed and its
// slot fetched into the cache while the current line is placed, because on files of
// millions of lines nearly every probe would otherwise wait for memory. (Fetching the key
// a slot names as well, in a second stage, was measured slower: it has to read the slot
// before its fetch has landed.)
template <class HashAt, class Fetch, class Use>
void ForEachKeyAhead(int count, HashAt hashAt, Fetch fetch, Use use) {
    constexpr int kAhead = 16;
    std::uint64_t hashes[kAhead];
    for (int n = 0; n < count && n < kAhead; ++n) {
        hashes[n] = hashAt(n);
        fetch(hashes[n]);
    }
    for (int n = 0; n < count; ++n) {
        std::uint64_t h = hashes[n % kAhead];
        if (n + kAhead < count) {
            std::uint64_t ahead = hashAt(n + kAhead);
            hashes[n % kAhead] = ahead;
            fetch(ahead);
        }
        use(n, h);
    }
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

    template <class KeyAt, class Use> void ForEachKey(int count, KeyAt keyAt, Use use) const {
        ForEachKeyHashed(count, [&](int n) { return HashKey(keyAt(n)); }, use);
    }
    template <class HashAt, class Use>
    void ForEachKeyHashed(int count, HashAt hashAt, Use use) const {
        ForEachKeyAhead(count, hashAt, [this](std::uint64_t h) { Prefetch(h); }, use);
    }

    void Prefetch(std::uint64_t h) const { __builtin_prefetch(&m_slots[h & m_mask]); }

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

// How many lines at the start of a and b have equal keys.
int CommonPrefix(const CSourceFile& a, const CSourceFile& b, bool ignoreWhiteSpace) {
    const int common = a.m_nLines < b.m_nLines ? a.m_nLines : b.m_nLines;
    int prefix = ignoreWhiteSpace ? 0 : CommonStartOfBlocks(a, b, common);
    while (prefix < common &&
           KeyOf(a, prefix, ignoreWhiteSpace) == KeyOf(b, prefix, ignoreWhiteSpace)) {
        ++prefix;
    }
    return prefix;
}

// What a search will never read, left out of the lists and the second file's ids: the
// first file's lines below m_nFromA, the second file's below m_nFromB.
struct SLeftOut {
    int m_nPrefix = 0;
    int m_nUniform = -1;
    int m_nFromA = 0;
    int m_nFromB = 0;
};

// The interned lines' facts that both ways of interning pass on as they are.
SInternedLines Started(const SLeftOut& left) {
    SInternedLines out;
    out.m_nPrefix = left.m_nPrefix;
    out.m_nUniform = left.m_nUniform;
    return out;
}

SInternedLines InternInOneThread(const CSourceFile& a, const CSourceFile& b, bool ignoreWhiteSpace,
                                 SLeftOut left) {
    const int nA = a.m_nLines;
    const int nB = b.m_nLines;
    auto keyA = [&](int i) { return KeyOf(a, i, ignoreWhiteSpace); };
    auto keyB = [&](int j) { return KeyOf(b, j, ignoreWhiteSpace); };
    SInternedLines out = Started(left);
    const int from = left.m_nFromA;
    const int fromB = left.m_nFromB;
    const int countA = nA - from;
    auto keyAFrom = [&](int n) { return keyA(from + n); };
    auto keyBFrom = [&](int n) { return keyB(fromB + n); };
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
    ids.ForEachKey(nB - fromB, keyBFrom, [&](int n, std::uint64_t h) {
        out.m_idB[static_cast<std::size_t>(fromB + n)] = ids.Find(keyBFrom(n), h);
    });
    return out;
}

// Below this many lines in the two files together, threads were not measured to gain
// anything (at 400,000 and 1,000,000 lines they did not, at 1,500,000 they did): the
// extra passes over the lines and the faults on fresh memory
// from several threads at once eat what they save.
constexpr std::int64_t kParallelFromLines = 1200000;
// The lines a task hashes or looks up: enough to make the handing out of tasks cheap,
// few enough that the threads finish at about the same time.
constexpr int kChunkLines = 8192;

// The first file's lines of one part, in ascending order: first the low half of each
// line's hash, which both finds its slot and tells keys apart, then, once inserted, its
// id in the part.
struct SPartLine {
    std::uint32_t m_nLine;
    std::uint32_t m_nHashOrId;
};

// The hash a part's table works with: the low half of a key's hash serves as slot and tag
// both, as the high bits chose the part and tell nothing inside it.
inline std::uint64_t PartHash(std::uint32_t low) {
    return (static_cast<std::uint64_t>(low) << 32) | low;
}

} // namespace

namespace {

SInternedLines InternInParts(const CSourceFile& a, const CSourceFile& b, bool ignoreWhiteSpace,
                             SLeftOut left, CTaskGroup& group, int partBits) {
    // The keys are split by the top bits of their hashes into parts, each a table of its
    // own that one thread fills with no lock: equal keys fall in the same part, and a
    // part's ids are numbered from where the previous part's end, so that the lists of a
    // part's ids lie together too and each part lays out its own.
    partBits = partBits < 1 ? 1 : partBits > 12 ? 12 : partBits;
    const int parts = 1 << partBits;
    const int shift = 64 - partBits;
    const int nA = a.m_nLines;
    const int nB = b.m_nLines;
    SInternedLines out = Started(left);
    const int from = left.m_nFromA;
    const int fromB = left.m_nFromB;
    const int countA = nA - from;
    const int countB = nB - fromB;
    auto keyA = [&](int i) { return KeyOf(a, i, ignoreWhiteSpace); };
    auto keyB = [&](int j) { return KeyOf(b, j, ignoreWhiteSpace); };

    // Hash the first file in chunks, counting each chunk's lines by part, so that the
    // chunks can then place their lines in the parts' lists without a lock.
    const int chunksA = (countA + kChunkLines - 1) / kChunkLines;
    const auto at = [](int chunk, int part, int parts) {
        return static_cast<std::size_t>(chunk) * static_cast<std::size_t>(parts) +
               static_cast<std::size_t>(part);
    };
    CLargeVector<std::uint32_t> place(static_cast<std::size_t>(chunksA) * parts + 1, 0);
    CLargeVector<SPartLine> partLines(static_cast<std::size_t>(countA));
    CLargeVector<std::size_t> partStart(static_cast<std::size_t>(parts) + 1, 0);
    {
        CLargeVector<std::uint64_t> hashA(static_cast<std::size_t>(countA));
        group.Run(chunksA, [&](int chunk) {
            const int first = chunk * kChunkLines;
            const int last = std::min(countA, first + kChunkLines);
            std::uint32_t* counts = &place[at(chunk, 0, parts)];
            for (int n = first; n < last; ++n) {
                const std::uint64_t h = HashKey(keyA(from + n));
                hashA[static_cast<std::size_t>(n)] = h;
                ++counts[h >> shift];
            }
        });
        // Where each chunk's lines of each part go: part by part, chunk by chunk.
        std::size_t sum = 0;
        for (int part = 0; part < parts; ++part) {
            partStart[static_cast<std::size_t>(part)] = sum;
            for (int chunk = 0; chunk < chunksA; ++chunk) {
                const std::uint32_t count = place[at(chunk, part, parts)];
                place[at(chunk, part, parts)] = static_cast<std::uint32_t>(sum);
                sum += count;
            }
        }
        partStart[static_cast<std::size_t>(parts)] = sum;
        group.Run(chunksA, [&](int chunk) {
            const int first = chunk * kChunkLines;
            const int last = std::min(countA, first + kChunkLines);
            std::uint32_t* next = &place[at(chunk, 0, parts)];
            for (int n = first; n < last; ++n) {
                const std::uint64_t h = hashA[static_cast<std::size_t>(n)];
                partLines[next[h >> shift]++] =
                    SPartLine{static_cast<std::uint32_t>(from + n), static_cast<std::uint32_t>(h)};
            }
        });
    }
    CLargeVector<std::uint32_t>().swap(place);

    // Fill each part's table; the hash in each entry becomes the line's id in the part.
    std::vector<CLineIds> tables;
    tables.reserve(static_cast<std::size_t>(parts));
    for (int part = 0; part < parts; ++part) {
        tables.emplace_back(0);
    }
    group.Run(parts, [&](int part) {
        SPartLine* first = partLines.data() + partStart[static_cast<std::size_t>(part)];
        const int count = static_cast<int>(partStart[static_cast<std::size_t>(part) + 1] -
                                           partStart[static_cast<std::size_t>(part)]);
        CLineIds ids(count);
        ids.ForEachKeyHashed(
            count, [&](int n) { return PartHash(first[n].m_nHashOrId); },
            [&](int n, std::uint64_t h) {
                first[n].m_nHashOrId =
                    ids.Insert(keyA(static_cast<int>(first[n].m_nLine)), h);
            });
        tables[static_cast<std::size_t>(part)] = std::move(ids);
    });

    // Number the ids part after part, then let each part lay out its lists.
    std::vector<std::uint32_t> idStart(static_cast<std::size_t>(parts) + 1, 0);
    for (int part = 0; part < parts; ++part) {
        idStart[static_cast<std::size_t>(part) + 1] =
            idStart[static_cast<std::size_t>(part)] +
            static_cast<std::uint32_t>(tables[static_cast<std::size_t>(part)].Count());
    }
    out.m_occStart.resize(static_cast<std::size_t>(idStart[static_cast<std::size_t>(parts)]) + 1);
    out.m_occ.resize(static_cast<std::size_t>(countA));
    group.Run(parts, [&](int part) {
        const SPartLine* first = partLines.data() + partStart[static_cast<std::size_t>(part)];
        const SPartLine* last = partLines.data() + partStart[static_cast<std::size_t>(part) + 1];
        std::uint32_t* occStart = out.m_occStart.data() + idStart[static_cast<std::size_t>(part)];
        const std::size_t ids = tables[static_cast<std::size_t>(part)].Count();
        std::fill(occStart, occStart + ids, 0u);
        for (const SPartLine* p = first; p != last; ++p) {
            ++occStart[p->m_nHashOrId];
        }
        // Each list's end, then filled from its end down, which leaves each entry
        // holding where its list starts.
        auto end = static_cast<std::uint32_t>(partStart[static_cast<std::size_t>(part)]);
        for (std::size_t id = 0; id < ids; ++id) {
            end += occStart[id];
            occStart[id] = end;
        }
        int* occ = out.m_occ.data();
        for (const SPartLine* p = last; p != first;) {
            --p;
            occ[--occStart[p->m_nHashOrId]] = static_cast<int>(p->m_nLine);
        }
    });
    out.m_occStart.back() = static_cast<std::uint32_t>(countA);
    CLargeVector<SPartLine>().swap(partLines);

    // The second file's lines are only looked up, so its chunks share the tables.
    out.m_idB.resize(static_cast<std::size_t>(nB));
    std::fill(out.m_idB.begin(), out.m_idB.begin() + fromB, kNoLine);
    const int chunksB = (countB + kChunkLines - 1) / kChunkLines;
    group.Run(chunksB, [&](int chunk) {
        const int first = chunk * kChunkLines;
        const int count = std::min(countB, first + kChunkLines) - first;
        std::uint32_t* idB = out.m_idB.data() + fromB + first;
        auto tableOf = [&](std::uint64_t h) -> const CLineIds& {
            return tables[static_cast<std::size_t>(h >> shift)];
        };
        ForEachKeyAhead(
            count, [&](int n) { return HashKey(keyB(fromB + first + n)); },
            [&](std::uint64_t h) { tableOf(h).Prefetch(PartHash(static_cast<std::uint32_t>(h))); },
            [&](int n, std::uint64_t h) {
                const std::uint32_t id = tableOf(h).Find(keyB(fromB + first + n),
                                                         PartHash(static_cast<std::uint32_t>(h)));
                idB[n] = id == kNoLine ? kNoLine : idStart[h >> shift] + id;
            });
    });
    return out;
}

SInternedLines Intern(const CSourceFile& a, const CSourceFile& b, bool ignoreWhiteSpace,
                      SLeftOut left, CTaskGroup* group) {
    const std::int64_t lines =
        static_cast<std::int64_t>(a.m_nLines - left.m_nFromA) + (b.m_nLines - left.m_nFromB);
    if (group && group->Threads() > 1 && lines >= kParallelFromLines) {
        // Twice as many parts as threads evens out the parts' sizes.
        int partBits = 1;
        while ((1 << partBits) < 2 * group->Threads() && partBits < 8) {
            ++partBits;
        }
        return InternInParts(a, b, ignoreWhiteSpace, left, *group, partBits);
    }
    return InternInOneThread(a, b, ignoreWhiteSpace, left);
}

SLeftOut PrefixLeftOut(const CSourceFile& a, const CSourceFile& b, bool ignoreWhiteSpace,
                       bool leavePrefixOut) {
    SLeftOut left;
    left.m_nPrefix = CommonPrefix(a, b, ignoreWhiteSpace);
    if (leavePrefixOut) {
        left.m_nFromA = left.m_nFromB = left.m_nPrefix;
    }
    return left;
}

// The run of one line at the start of both files that HarderSearch takes in one go, told
// from the keys as it would tell it from the lists: A's lines 0 to a - 1 and B's 0 to
// the result - 1 all have B's first key, where the result stops at a - bound (or at B's
// end when the run is all of A), so that the bound never reaches past A's run.
int UniformStartOfKeys(const CSourceFile& a, const CSourceFile& b, bool ignoreWhiteSpace,
                       std::int64_t bound) {
    const int nA = a.m_nLines;
    const int nB = b.m_nLines;
    if (nA == 0 || nB == 0 || bound < 0) {
        return 0;
    }
    const std::string_view key = KeyOf(b, 0, ignoreWhiteSpace);
    int runA = 0;
    while (runA < nA && KeyOf(a, runA, ignoreWhiteSpace) == key) {
        ++runA;
    }
    if (runA == 0) {
        return 0;
    }
    std::int64_t q = runA == nA ? nA : runA - bound;
    if (q > nB) {
        q = nB;
    }
    int run = 0;
    while (run < q && KeyOf(b, run, ignoreWhiteSpace) == key) {
        ++run;
    }
    return run;
}

} // namespace

SInternedLines InternLinesInParts(const CSourceFile& a, const CSourceFile& b,
                                  bool ignoreWhiteSpace, bool leavePrefixOut, CTaskGroup& group,
                                  int partBits) {
    return InternInParts(a, b, ignoreWhiteSpace,
                         PrefixLeftOut(a, b, ignoreWhiteSpace, leavePrefixOut), group, partBits);
}

SInternedLines InternLinesForHarder(const CSourceFile& a, const CSourceFile& b,
                                    bool ignoreWhiteSpace, std::int64_t bound,
                                    CTaskGroup* group) {
    SLeftOut left = PrefixLeftOut(a, b, ignoreWhiteSpace, false);
    left.m_nUniform = UniformStartOfKeys(a, b, ignoreWhiteSpace, bound);
    if (left.m_nUniform > 0) {
        left.m_nFromA = left.m_nUniform - 1;
        left.m_nFromB = left.m_nUniform;
    }
    return Intern(a, b, ignoreWhiteSpace, left, group);
}

SInternedLines InternLines(const CSourceFile& a, const CSourceFile& b, bool ignoreWhiteSpace,
                           bool leavePrefixOut, CTaskGroup* group) {
    return Intern(a, b, ignoreWhiteSpace, PrefixLeftOut(a, b, ignoreWhiteSpace, leavePrefixOut),
                  group);
}
