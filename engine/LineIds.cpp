#include "LineIds.h"

#include "SourceFile.h"
#include "TaskGroup.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

inline std::string_view KeyOf(const CSourceFile& file, int line, bool ignoreWhiteSpace) {
    std::string_view text = file.GetLineView(line);
    return ignoreWhiteSpace ? CSourceFile::TrimView(text) : text;
}

// The hashes of a file's keys by line: the loader's when the keys are the lines as they
// are, else made here from the trimmed keys of the lines from `from` on.
class CKeyHashes {
public:
    CKeyHashes(const CSourceFile& file, bool ignoreWhiteSpace, int from, CTaskGroup* group)
        : m_file(file), m_nFrom(from) {
        if (!ignoreWhiteSpace) {
            return;
        }
        const int count = file.m_nLines - from;
        m_own.resize(static_cast<std::size_t>(count));
        auto hashChunk = [&](int chunk) {
            const int first = chunk * kChunk;
            const int last = std::min(count, first + kChunk);
            for (int n = first; n < last; ++n) {
                const std::string_view key = CSourceFile::TrimView(file.GetLineView(from + n));
                m_own[static_cast<std::size_t>(n)] = HashLine(key.data(), key.size());
            }
        };
        const int chunks = (count + kChunk - 1) / kChunk;
        if (group && chunks > 1) {
            group->Run(chunks, [&](int chunk) { hashChunk(chunk); });
        } else {
            for (int chunk = 0; chunk < chunks; ++chunk) {
                hashChunk(chunk);
            }
        }
        m_pOwn = m_own.data();
    }
    CKeyHashes(const CKeyHashes&) = delete;
    CKeyHashes& operator=(const CKeyHashes&) = delete;

    std::uint32_t operator[](int line) const {
        return m_pOwn ? m_pOwn[line - m_nFrom] : m_file.GetLineHash(line);
    }

private:
    static constexpr int kChunk = 16384;
    const CSourceFile& m_file;
    int m_nFrom;
    const std::uint32_t* m_pOwn = nullptr;
    CLargeVector<std::uint32_t> m_own;
};

// Lines interned to small integers: equal keys get equal ids. The first file's lines
// are inserted, the second file's only looked up, so an id always names a line of A.
class CLineIds {
public:
    CLineIds(bool ignoreWhiteSpace, int lines) : m_bIgnoreWhiteSpace(ignoreWhiteSpace) {
        std::size_t capacity = 16;
        while (capacity < static_cast<std::size_t>(lines) * 2) {
            capacity <<= 1;
        }
        m_slots.assign(capacity, Slot{0, kNoLine});
        m_mask = capacity - 1;
        m_keys.reserve(static_cast<std::size_t>(lines));
    }

    // On files of millions of lines nearly every probe would wait for memory: a walk
    // fetches the slot of a line some places on while it places the current one.
    void Prefetch(std::uint32_t h) const { __builtin_prefetch(&m_slots[h & m_mask]); }

    // The id of key, a key of a line of A.
    std::uint32_t Insert(std::string_view key, std::uint32_t h) {
        for (std::size_t s = h & m_mask;; s = (s + 1) & m_mask) {
            Slot& slot = m_slots[s];
            if (slot.m_nId == kNoLine) {
                slot = Slot{h, static_cast<std::uint32_t>(m_keys.size())};
                m_keys.push_back(key.data());
                return slot.m_nId;
            }
            if (slot.m_nHash == h && Same(slot.m_nId, key)) {
                return slot.m_nId;
            }
        }
    }

    std::uint32_t Find(std::string_view key, std::uint32_t h) const {
        for (std::size_t s = h & m_mask;; s = (s + 1) & m_mask) {
            const Slot& slot = m_slots[s];
            if (slot.m_nId == kNoLine) {
                return kNoLine;
            }
            if (slot.m_nHash == h && Same(slot.m_nId, key)) {
                return slot.m_nId;
            }
        }
    }

    std::size_t Count() const { return m_keys.size(); }

private:
    struct Slot {
        std::uint32_t m_nHash;
        std::uint32_t m_nId;
    };

    // An id's key is kept as where it starts in its first line: the line's end (its LF,
    // or the NUL after a last line without one), after at most the blanks and tabs that
    // trimming takes off, tells where the key ends, so that a comparison goes to the text
    // in one step and a key costs no more than a pointer.
    bool Same(std::uint32_t id, std::string_view key) const {
        const char* p = m_keys[id];
        std::size_t at = key.size();
        if (at <= CSourceFile::kReadSlack) {
            // Both keys may be read that far (see HashLine).
            if (!SameLineBytes(p, key.data(), at)) {
                return false;
            }
        } else {
            // A's key may be shorter: find its end before comparing that far.
            const std::size_t length = static_cast<std::size_t>(strchrnul(p, '\n') - p);
            if (length < at || std::memcmp(p, key.data(), at) != 0) {
                return false;
            }
        }
        if (m_bIgnoreWhiteSpace) {
            while (p[at] == ' ' || p[at] == '\t') {
                ++at;
            }
        }
        return p[at] == '\n' || p[at] == '\0';
    }

    bool m_bIgnoreWhiteSpace;
    CLargeVector<Slot> m_slots;
    CLargeVector<const char*> m_keys; // by id
    std::size_t m_mask = 0;
};

// Calls use(n, hashAt(n)) for n in [0, count), the slot of each hash fetched some places
// ahead. (Fetching the key a slot names as well, in a second stage, was measured slower:
// it has to read the slot before its fetch has landed.)
template <class HashAt, class TableOf, class Use>
void ForEachHashAhead(int count, HashAt hashAt, TableOf tableOf, Use use) {
    constexpr int kAhead = 16;
    for (int n = 0; n < count && n < kAhead; ++n) {
        const std::uint32_t h = hashAt(n);
        tableOf(h).Prefetch(h);
    }
    for (int n = 0; n < count; ++n) {
        if (n + kAhead < count) {
            const std::uint32_t ahead = hashAt(n + kAhead);
            tableOf(ahead).Prefetch(ahead);
        }
        use(n, hashAt(n));
    }
}

// How many lines from the start are equal in a and b, as far as the first blocks of
// both go (the caller goes on line by line): the lines lie there one after another, each
// ended by its LF, so the equal lines are those whose LFs lie before the first byte that
// differs. (A last line without LF ends in a NUL and is left to the caller.)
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
    return static_cast<int>(std::count(ta.data(), ta.data() + same, '\n'));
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
    int m_nPairedStart = 0;
    int m_nFromA = 0;
    int m_nFromB = 0;
};

// The interned lines' facts that both ways of interning pass on as they are.
SInternedLines Started(const SLeftOut& left) {
    SInternedLines out;
    out.m_nPrefix = left.m_nPrefix;
    out.m_nUniform = left.m_nUniform;
    out.m_nPairedStart = left.m_nPairedStart;
    return out;
}

// The lookups a task of the second file makes: enough to make the handing out of tasks
// cheap, few enough that the threads finish at about the same time.
constexpr int kChunkLines = 8192;
// From this many second-file lines on, their lookups are shared among the threads (the
// table is only read); below, a thread's start costs more (on 50,000 lines a side the
// shared lookups made quorlex-cli about a fifth slower). (On 200,000 lines a side the
// lookups then take 1.5 ms instead of 3, though the search after them was measured about
// 1 ms slower, whether or not the first file's lists were laid out at the same time.)
constexpr int kLookUpTogetherFrom = 12 * kChunkLines;

// The first file's lines interned from line m_nFrom on: the table of their keys, each
// line's id, and each id's count of lines.
struct SFirstLines {
    SFirstLines(bool ignoreWhiteSpace, int from, int count)
        : m_bIgnoreWhiteSpace(ignoreWhiteSpace), m_nFrom(from), m_ids(ignoreWhiteSpace, count) {}

    bool m_bIgnoreWhiteSpace;
    int m_nFrom;
    CLineIds m_ids;
    CLargeVector<std::uint32_t> m_idA; // by line from m_nFrom
    // By id, its count of lines; one entry more than there are lines, for InternWhole to
    // turn into the table of where the lists start.
    CLargeVector<std::uint32_t> m_count;
};

// Interns a's lines from `from` on into first (made for them); hashes of keys with
// trimmed blanks are made with the threads of group, when given.
void InternFirstLines(const CSourceFile& a, SFirstLines& first, CTaskGroup* group) {
    const bool ignoreWhiteSpace = first.m_bIgnoreWhiteSpace;
    const int from = first.m_nFrom;
    const int countA = a.m_nLines - from;
    const CKeyHashes hashA(a, ignoreWhiteSpace, from, group);
    CLineIds& ids = first.m_ids;
    auto table = [&](std::uint32_t) -> const CLineIds& { return ids; };
    first.m_idA.resize(static_cast<std::size_t>(countA));
    // Each id's lines are counted as they are interned; an id is never above the count
    // of lines.
    first.m_count.assign(static_cast<std::size_t>(countA) + 1, 0);
    std::uint32_t* idA = first.m_idA.data();
    std::uint32_t* count = first.m_count.data();
    ForEachHashAhead(
        countA, [&](int n) { return hashA[from + n]; }, table,
        [&](int n, std::uint32_t h) {
            const std::uint32_t id = ids.Insert(KeyOf(a, from + n, ignoreWhiteSpace), h);
            idA[n] = id;
            ++count[id];
        });
}

// Gives first the ids and counts that interning from line `from` on would have given:
// ids numbered in the order their keys first come from there on, a key that only the
// lines before has none. Returns, by the table's ids, each one's new id (kNoLine for
// none); idCount is set to the count of new ids.
CLargeVector<std::uint32_t> RenumberFrom(SFirstLines& first, int from, int nA,
                                         std::size_t& idCount) {
    CLargeVector<std::uint32_t> renumbered(first.m_ids.Count(), kNoLine);
    const std::size_t skip = static_cast<std::size_t>(from - first.m_nFrom);
    const std::size_t countA = static_cast<std::size_t>(nA - from);
    std::uint32_t* idA = first.m_idA.data();
    std::uint32_t* count = first.m_count.data();
    std::fill(count, count + countA + 1, 0u);
    std::uint32_t next = 0;
    for (std::size_t n = 0; n < countA; ++n) {
        std::uint32_t& id = renumbered[idA[skip + n]];
        if (id == kNoLine) {
            id = next++;
        }
        idA[n] = id;
        ++count[id];
    }
    first.m_idA.resize(countA);
    first.m_count.resize(countA + 1);
    first.m_nFrom = from;
    idCount = next;
    return renumbered;
}

// The renumbering of RenumberFrom told without a pass over every line, where it can be:
// ids are numbered in the order their keys first come, so the k0 ids of the lines left
// out are 0..k0 - 1, and every later id first comes after them, in order. Once each of
// the k0 that comes again has come, the rest keep their order, moved down by as many
// as did not: an id x from m_nHigh on becomes x - m_nHigh + m_nNext.
struct SShift {
    std::uint32_t m_nLow = 0;  // k0
    std::uint32_t m_nHigh = 0; // the ids below it are in the tables
    std::uint32_t m_nNext = 0;
    CLargeVector<std::uint32_t> m_low; // by id below k0; kNoLine for one that never comes again
    CLargeVector<std::uint32_t> m_mid; // by id - k0, for the ids from k0 up to m_nHigh

    std::uint32_t operator()(std::uint32_t x) const {
        return x < m_nLow    ? m_low[x]
               : x < m_nHigh ? m_mid[x - m_nLow]
                             : x - m_nHigh + m_nNext;
    }
};

// Tells first's renumbering from line `from` on as a shift, and turns its counts into
// the new ids' counts (idCount set to how many); false, with nothing changed, when the
// ids of the lines left out come again too late to be worth it (the first farther than
// `reach` lines on).
bool ShiftFrom(SFirstLines& first, int from, int reach, SShift& shift, std::size_t& idCount) {
    const std::uint32_t* idA = first.m_idA.data();
    const std::size_t skip = static_cast<std::size_t>(from - first.m_nFrom);
    const std::size_t lines = first.m_idA.size();
    std::uint32_t low = 0;
    for (std::size_t n = 0; n < skip; ++n) {
        low = std::max(low, idA[n] + 1);
    }
    CLargeVector<std::uint32_t> before(low, 0); // each low id's lines left out
    for (std::size_t n = 0; n < skip; ++n) {
        ++before[idA[n]];
    }
    std::uint32_t again = 0; // low ids that come again
    for (std::uint32_t x = 0; x < low; ++x) {
        again += first.m_count[x] > before[x] ? 1 : 0;
    }
    shift.m_nLow = low;
    shift.m_low.assign(low, kNoLine);
    shift.m_mid.clear();
    std::uint32_t next = 0;
    std::uint32_t high = low;
    const std::size_t stop = std::min(lines, skip + static_cast<std::size_t>(reach));
    for (std::size_t n = skip; again > 0; ++n) {
        if (n == stop) {
            return false;
        }
        const std::uint32_t x = idA[n];
        if (x < low) {
            if (shift.m_low[x] == kNoLine) {
                shift.m_low[x] = next++;
                --again;
            }
        } else if (x == high) {
            shift.m_mid.push_back(next++);
            ++high;
        }
    }
    shift.m_nHigh = high;
    shift.m_nNext = next;
    // The counts by new id: those below m_nNext gathered first, as their places overlap
    // the old ones; the rest move down in order.
    std::uint32_t* count = first.m_count.data();
    CLargeVector<std::uint32_t> gathered(next, 0);
    for (std::uint32_t x = 0; x < high; ++x) {
        const std::uint32_t to = shift(x);
        if (to != kNoLine) {
            gathered[to] = count[x] - (x < low ? before[x] : 0);
        }
    }
    const std::size_t ids = first.m_ids.Count();
    for (std::size_t x = high; x < ids; ++x) {
        count[x - high + next] = count[x];
    }
    std::copy(gathered.begin(), gathered.end(), count);
    idCount = ids - high + next;
    return true;
}

SInternedLines InternWhole(const CSourceFile& a, const CSourceFile& b, bool ignoreWhiteSpace,
                           SLeftOut left, CTaskGroup* group, SFirstLines* interned) {
    const int nA = a.m_nLines;
    const int nB = b.m_nLines;
    auto keyB = [&](int j) { return KeyOf(b, j, ignoreWhiteSpace); };
    SInternedLines out = Started(left);
    const int from = left.m_nFromA;
    const int fromB = left.m_nFromB;
    const int countA = nA - from;
    const int countB = nB - fromB;
    std::unique_ptr<SFirstLines> own;
    if (!interned) {
        own = std::make_unique<SFirstLines>(ignoreWhiteSpace, from, countA);
        InternFirstLines(a, *own, group);
        interned = own.get();
    }
    SFirstLines& first = *interned;
    // Interned from an earlier line than asked (before the common start was known): the
    // ids are renumbered as from the line asked, and the second file's ids through them.
    bool renumber = first.m_nFrom < from;
    CLargeVector<std::uint32_t> renumbered;
    std::size_t idCount = first.m_ids.Count();
    // Most often the lines left out are few and their ids come again soon: a shift.
    SShift shift;
    const bool shifted = renumber && ShiftFrom(first, from, countA / 8, shift, idCount);
    if (shifted) {
        renumber = false;
    }
    const std::size_t skipA = shifted ? static_cast<std::size_t>(from - first.m_nFrom) : 0;
    const CLineIds& ids = first.m_ids;
    auto table = [&](std::uint32_t) -> const CLineIds& { return ids; };

    auto layOut = [&] {
        if (renumber) {
            renumbered = RenumberFrom(first, from, nA, idCount);
        }
        // The counts by id become the table of where the lists start: each list's end,
        // then filled from its end down, which leaves each entry holding its start.
        out.m_occStart.swap(first.m_count);
        out.m_occStart.resize(idCount + 1);
        std::uint32_t end = 0;
        for (std::size_t id = 0; id < idCount; ++id) {
            end += out.m_occStart[id];
            out.m_occStart[id] = end;
        }
        out.m_occStart[idCount] = static_cast<std::uint32_t>(countA);
        out.m_occ.resize(static_cast<std::size_t>(countA));
        const std::uint32_t* idA = first.m_idA.data() + skipA;
        if (shifted) {
            for (int n = countA; n > 0;) {
                --n;
                out.m_occ[--out.m_occStart[shift(idA[n])]] = from + n;
            }
        } else {
            for (int n = countA; n > 0;) {
                --n;
                out.m_occ[--out.m_occStart[idA[n]]] = from + n;
            }
        }
        CLargeVector<std::uint32_t>().swap(first.m_idA);
    };
    const CKeyHashes hashB(b, ignoreWhiteSpace, fromB, group);
    // B's lines first..first + count - 1 (from fromB on) looked up, each found id given
    // as map turns it.
    auto lookUpBy = [&](int first, int count, auto map) {
        std::uint32_t* idB = out.m_idB.data() + fromB + first;
        ForEachHashAhead(
            count, [&](int n) { return hashB[fromB + first + n]; }, table,
            [&](int n, std::uint32_t h) {
                const std::uint32_t id = ids.Find(keyB(fromB + first + n), h);
                idB[n] = id == kNoLine ? kNoLine : map(id);
            });
    };
    // By the ids the lists take, but for a renumbering not made yet: by the table's ids.
    auto lookUp = [&](int first, int count) {
        if (shifted) {
            lookUpBy(first, count, [&](std::uint32_t id) { return shift(id); });
        } else {
            lookUpBy(first, count, [](std::uint32_t id) { return id; });
        }
    };
    if (!group || group->Threads() < 2 || countB < kLookUpTogetherFrom) {
        // A's ids are done with before B's are made, which then take their memory.
        layOut();
        out.m_idB.resize(static_cast<std::size_t>(nB));
        std::fill(out.m_idB.begin(), out.m_idB.begin() + fromB, kNoLine);
        if (renumber) {
            lookUpBy(0, countB, [&](std::uint32_t id) { return renumbered[id]; });
        } else {
            lookUp(0, countB);
        }
        return out;
    }
    out.m_idB.resize(static_cast<std::size_t>(nB));
    std::fill(out.m_idB.begin(), out.m_idB.begin() + fromB, kNoLine);
    const int chunks = (countB + kChunkLines - 1) / kChunkLines;
    auto chunk = [&](int task, auto work) {
        const int first = task * kChunkLines;
        work(first, std::min(countB, first + kChunkLines) - first);
    };
    if (!shifted && !renumber) {
        layOut();
        group->Run(chunks, [&](int task) { chunk(task, lookUp); });
        return out;
    }
    // The lists (and a renumbering) take one thread while the others look up B's lines.
    group->Run(chunks + 1, [&](int task) {
        if (task == 0) {
            layOut();
            return;
        }
        chunk(task - 1, lookUp);
    });
    if (renumber) {
        // Looked up by the table's ids: renumbered now.
        const std::uint32_t* to = renumbered.data();
        group->Run(chunks, [&](int task) {
            chunk(task, [&](int first, int count) {
                std::uint32_t* idB = out.m_idB.data() + fromB + first;
                for (int n = 0; n < count; ++n) {
                    idB[n] = idB[n] == kNoLine ? kNoLine : to[idB[n]];
                }
            });
        });
    }
    return out;
}

// Below this many lines in the two files together, threads were not measured to gain
// anything (at 400,000 and 1,000,000 lines they did not, at 1,500,000 they did): the
// extra passes over the lines and the faults on fresh memory
// from several threads at once eat what they save.
constexpr std::int64_t kParallelFromLines = kInternInPartsFrom;

// The first file's lines of one part, in ascending order: first each line's hash, then,
// once inserted, its id in the part.
struct SPartLine {
    std::uint32_t m_nLine;
    std::uint32_t m_nHashOrId;
};

} // namespace

namespace {

// The first file's lines from m_nFrom on, their keys split by the top bits of their
// hashes into parts, each a table of its own that one thread fills with no lock: equal
// keys fall in the same part, and a part's ids are numbered from where the previous
// part's end, so that the lists of a part's ids lie together too and each part lays out
// its own.
struct SPartTables {
    int m_nPartBits = 1;
    int m_nFrom = 0;
    std::vector<CLineIds> m_tables;
    std::vector<std::uint32_t> m_idStart; // by part, and one past the last
    // The lines of each part, ascending, with their ids in the part; part p's are
    // m_partLines[m_partStart[p] .. m_partStart[p + 1]).
    CLargeVector<SPartLine> m_partLines;
    CLargeVector<std::size_t> m_partStart;

    int Parts() const { return 1 << m_nPartBits; }
    int Shift() const { return 32 - m_nPartBits; }
};

void BuildParts(const CSourceFile& a, bool ignoreWhiteSpace, int from, CTaskGroup& group,
                int partBits, SPartTables& t) {
    partBits = partBits < 1 ? 1 : partBits > 12 ? 12 : partBits;
    t.m_nPartBits = partBits;
    t.m_nFrom = from;
    const int parts = t.Parts();
    const int shift = t.Shift();
    const int countA = a.m_nLines - from;
    auto keyA = [&](int i) { return KeyOf(a, i, ignoreWhiteSpace); };

    // Count each chunk's lines of the first file by part, so that the chunks can then
    // place their lines in the parts' lists without a lock.
    const CKeyHashes hashA(a, ignoreWhiteSpace, from, &group);
    const int chunksA = (countA + kChunkLines - 1) / kChunkLines;
    const auto at = [](int chunk, int part, int parts) {
        return static_cast<std::size_t>(chunk) * static_cast<std::size_t>(parts) +
               static_cast<std::size_t>(part);
    };
    CLargeVector<std::uint32_t> place(static_cast<std::size_t>(chunksA) * parts + 1, 0);
    t.m_partLines.resize(static_cast<std::size_t>(countA));
    t.m_partStart.assign(static_cast<std::size_t>(parts) + 1, 0);
    SPartLine* const partLines = t.m_partLines.data();
    {
        group.Run(chunksA, [&](int chunk) {
            const int first = chunk * kChunkLines;
            const int last = std::min(countA, first + kChunkLines);
            std::uint32_t* counts = &place[at(chunk, 0, parts)];
            for (int n = first; n < last; ++n) {
                ++counts[hashA[from + n] >> shift];
            }
        });
        // Where each chunk's lines of each part go: part by part, chunk by chunk.
        std::size_t sum = 0;
        for (int part = 0; part < parts; ++part) {
            t.m_partStart[static_cast<std::size_t>(part)] = sum;
            for (int chunk = 0; chunk < chunksA; ++chunk) {
                const std::uint32_t count = place[at(chunk, part, parts)];
                place[at(chunk, part, parts)] = static_cast<std::uint32_t>(sum);
                sum += count;
            }
        }
        t.m_partStart[static_cast<std::size_t>(parts)] = sum;
        group.Run(chunksA, [&](int chunk) {
            const int first = chunk * kChunkLines;
            const int last = std::min(countA, first + kChunkLines);
            std::uint32_t* next = &place[at(chunk, 0, parts)];
            for (int n = first; n < last; ++n) {
                const std::uint32_t h = hashA[from + n];
                partLines[next[h >> shift]++] = SPartLine{static_cast<std::uint32_t>(from + n), h};
            }
        });
    }
    CLargeVector<std::uint32_t>().swap(place);

    // Fill each part's table; the hash in each entry becomes the line's id in the part.
    t.m_tables.clear();
    t.m_tables.reserve(static_cast<std::size_t>(parts));
    for (int part = 0; part < parts; ++part) {
        t.m_tables.emplace_back(ignoreWhiteSpace, 0);
    }
    group.Run(parts, [&](int part) {
        SPartLine* first = partLines + t.m_partStart[static_cast<std::size_t>(part)];
        const int count = static_cast<int>(t.m_partStart[static_cast<std::size_t>(part) + 1] -
                                           t.m_partStart[static_cast<std::size_t>(part)]);
        CLineIds ids(ignoreWhiteSpace, count);
        ForEachHashAhead(
            count, [&](int n) { return first[n].m_nHashOrId; },
            [&](std::uint32_t) -> const CLineIds& { return ids; },
            [&](int n, std::uint32_t h) {
                first[n].m_nHashOrId = ids.Insert(keyA(static_cast<int>(first[n].m_nLine)), h);
            });
        t.m_tables[static_cast<std::size_t>(part)] = std::move(ids);
    });

    // Number the ids part after part.
    t.m_idStart.assign(static_cast<std::size_t>(parts) + 1, 0);
    for (int part = 0; part < parts; ++part) {
        t.m_idStart[static_cast<std::size_t>(part) + 1] =
            t.m_idStart[static_cast<std::size_t>(part)] +
            static_cast<std::uint32_t>(t.m_tables[static_cast<std::size_t>(part)].Count());
    }
}

// The lists of t's lines from line `from` on (at or past t.m_nFrom) into out, each part
// laying out its own. An id whose lines all lie below `from` gets an empty list.
void LayOutParts(const SPartTables& t, int from, SInternedLines& out, CTaskGroup& group) {
    const int parts = t.Parts();
    const SPartLine* const partLines = t.m_partLines.data();
    // Where each part's lines from `from` on begin, and where they go in the lists: the
    // lines below lie at the start of each part's run, as its lines ascend.
    std::vector<std::size_t> keptFrom(static_cast<std::size_t>(parts));
    std::vector<std::size_t> placeOf(static_cast<std::size_t>(parts) + 1, 0);
    for (int part = 0; part < parts; ++part) {
        const std::size_t begin = t.m_partStart[static_cast<std::size_t>(part)];
        const std::size_t end = t.m_partStart[static_cast<std::size_t>(part) + 1];
        std::size_t kept = begin;
        if (from > t.m_nFrom) {
            kept = static_cast<std::size_t>(
                std::lower_bound(partLines + begin, partLines + end, from,
                                 [](const SPartLine& p, int line) {
                                     return p.m_nLine < static_cast<std::uint32_t>(line);
                                 }) -
                partLines);
        }
        keptFrom[static_cast<std::size_t>(part)] = kept;
        placeOf[static_cast<std::size_t>(part) + 1] =
            placeOf[static_cast<std::size_t>(part)] + (end - kept);
    }
    const std::size_t countA = placeOf[static_cast<std::size_t>(parts)];
    out.m_occStart.resize(static_cast<std::size_t>(t.m_idStart[static_cast<std::size_t>(parts)]) + 1);
    out.m_occ.resize(countA);
    group.Run(parts, [&](int part) {
        const SPartLine* first = partLines + keptFrom[static_cast<std::size_t>(part)];
        const SPartLine* last = partLines + t.m_partStart[static_cast<std::size_t>(part) + 1];
        std::uint32_t* occStart = out.m_occStart.data() + t.m_idStart[static_cast<std::size_t>(part)];
        const std::size_t ids = t.m_tables[static_cast<std::size_t>(part)].Count();
        std::fill(occStart, occStart + ids, 0u);
        for (const SPartLine* p = first; p != last; ++p) {
            ++occStart[p->m_nHashOrId];
        }
        // Each list's end, then filled from its end down, which leaves each entry
        // holding where its list starts.
        auto end = static_cast<std::uint32_t>(placeOf[static_cast<std::size_t>(part)]);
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
}

// The ids of b's lines from fromB on, looked up in t's tables (only read, so the chunks
// share them) after LayOutParts made out's lists: a key that no first-file line has
// gives kNoLine, and so does one whose list there is empty when mayBeEmpty tells that
// lists can be (the lines of t below those laid out had keys of their own).
void LookUpParts(const SPartTables& t, const CSourceFile& b, bool ignoreWhiteSpace, int fromB,
                 bool mayBeEmpty, SInternedLines& out, CTaskGroup& group) {
    const int shift = t.Shift();
    const int nB = b.m_nLines;
    const int countB = nB - fromB;
    auto keyB = [&](int j) { return KeyOf(b, j, ignoreWhiteSpace); };
    out.m_idB.resize(static_cast<std::size_t>(nB));
    std::fill(out.m_idB.begin(), out.m_idB.begin() + fromB, kNoLine);
    const CKeyHashes hashB(b, ignoreWhiteSpace, fromB, &group);
    const int chunksB = (countB + kChunkLines - 1) / kChunkLines;
    const std::uint32_t* occStart = out.m_occStart.data();
    auto lookUp = [&](int chunk, auto keep) {
        const int first = chunk * kChunkLines;
        const int count = std::min(countB, first + kChunkLines) - first;
        std::uint32_t* idB = out.m_idB.data() + fromB + first;
        ForEachHashAhead(
            count, [&](int n) { return hashB[fromB + first + n]; },
            [&](std::uint32_t h) -> const CLineIds& {
                return t.m_tables[static_cast<std::size_t>(h >> shift)];
            },
            [&](int n, std::uint32_t h) {
                const std::uint32_t id =
                    t.m_tables[static_cast<std::size_t>(h >> shift)].Find(keyB(fromB + first + n), h);
                const std::uint32_t at = id == kNoLine ? kNoLine : t.m_idStart[h >> shift] + id;
                idB[n] = at == kNoLine || !keep(at) ? kNoLine : at;
            });
    };
    if (mayBeEmpty) {
        group.Run(chunksB, [&](int chunk) {
            lookUp(chunk, [&](std::uint32_t at) { return occStart[at] != occStart[at + 1]; });
        });
    } else {
        group.Run(chunksB, [&](int chunk) { lookUp(chunk, [](std::uint32_t) { return true; }); });
    }
}

SInternedLines InternInParts(const CSourceFile& a, const CSourceFile& b, bool ignoreWhiteSpace,
                             SLeftOut left, CTaskGroup& group, int partBits) {
    SInternedLines out = Started(left);
    SPartTables t;
    BuildParts(a, ignoreWhiteSpace, left.m_nFromA, group, partBits, t);
    LayOutParts(t, left.m_nFromA, out, group);
    CLargeVector<SPartLine>().swap(t.m_partLines);
    LookUpParts(t, b, ignoreWhiteSpace, left.m_nFromB, false, out, group);
    return out;
}

// Twice as many parts as threads evens out the parts' sizes.
int PartBitsFor(const CTaskGroup& group) {
    int partBits = 1;
    while ((1 << partBits) < 2 * group.Threads() && partBits < 8) {
        ++partBits;
    }
    return partBits;
}

SInternedLines Intern(const CSourceFile& a, const CSourceFile& b, bool ignoreWhiteSpace,
                      SLeftOut left, CTaskGroup* group, SFirstLines* interned = nullptr) {
    if (interned) {
        return InternWhole(a, b, ignoreWhiteSpace, left, group, interned);
    }
    const std::int64_t lines =
        static_cast<std::int64_t>(a.m_nLines - left.m_nFromA) + (b.m_nLines - left.m_nFromB);
    if (group && group->Threads() > 1 && lines >= kParallelFromLines) {
        return InternInParts(a, b, ignoreWhiteSpace, left, *group, PartBitsFor(*group));
    }
    return InternWhole(a, b, ignoreWhiteSpace, left, group, nullptr);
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

// The longest start of the common prefix (prefix lines long) that HarderSearch pairs on
// the diagonal without reading it: one whose last line's key comes nowhere in the first
// file from the next line up to the top of the bound above it (the argument is in
// HarderSearch). Gives up (0) past a budget of keys compared, so that a start of
// frequent lines under a wide bound costs no more than about a pass over the file.
int PairedStartOfKeys(const CSourceFile& a, bool ignoreWhiteSpace, int prefix,
                      std::int64_t bound) {
    const int nA = a.m_nLines;
    if (prefix <= 0 || bound < 0) {
        return 0;
    }
    std::int64_t budget = 4096 + static_cast<std::int64_t>(nA);
    for (int p = prefix; p > 0 && budget > 0; --p) {
        const std::string_view key = KeyOf(a, p - 1, ignoreWhiteSpace);
        const int top = static_cast<int>(std::min<std::int64_t>(p - 1 + bound, nA - 1));
        int y = p;
        for (; y <= top && budget > 0; ++y, --budget) {
            if (KeyOf(a, y, ignoreWhiteSpace) == key) {
                break;
            }
        }
        if (y > top) {
            return p;
        }
    }
    return 0;
}

} // namespace

SInternedLines InternLinesInParts(const CSourceFile& a, const CSourceFile& b, bool ignoreWhiteSpace,
                                  bool leavePrefixOut, CTaskGroup& group, int partBits) {
    return InternInParts(a, b, ignoreWhiteSpace,
                         PrefixLeftOut(a, b, ignoreWhiteSpace, leavePrefixOut), group, partBits);
}

namespace {

SLeftOut LeftOutForHarder(const CSourceFile& a, const CSourceFile& b, bool ignoreWhiteSpace,
                          std::int64_t bound) {
    SLeftOut left = PrefixLeftOut(a, b, ignoreWhiteSpace, false);
    left.m_nUniform = UniformStartOfKeys(a, b, ignoreWhiteSpace, bound);
    if (left.m_nUniform > 0) {
        left.m_nFromA = left.m_nUniform - 1;
        left.m_nFromB = left.m_nUniform;
    } else if ((left.m_nPairedStart =
                    PairedStartOfKeys(a, ignoreWhiteSpace, left.m_nPrefix, bound)) > 0) {
        left.m_nFromA = left.m_nPairedStart - 1;
        left.m_nFromB = left.m_nPairedStart;
    }
    return left;
}

} // namespace

SInternedLines InternLinesForHarder(const CSourceFile& a, const CSourceFile& b,
                                    bool ignoreWhiteSpace, std::int64_t bound, CTaskGroup* group) {
    return Intern(a, b, ignoreWhiteSpace, LeftOutForHarder(a, b, ignoreWhiteSpace, bound), group);
}

bool FirstFileIdsServeHarder(const CSourceFile& a, bool ignoreWhiteSpace, std::int64_t window) {
    // UniformStartOfKeys leaves lines out only when the run is all of A or longer than
    // the bound, which is at least the window.
    if (a.m_nLines == 0) {
        return true;
    }
    const std::string_view key = KeyOf(a, 0, ignoreWhiteSpace);
    std::int64_t run = 1;
    while (run <= window && run < a.m_nLines &&
           KeyOf(a, static_cast<int>(run), ignoreWhiteSpace) == key) {
        ++run;
    }
    return run <= window && run < a.m_nLines;
}

struct SFirstFileState {
    SFirstLines m_lines;
};

struct SFirstFileAccess {
    static SFirstLines* Of(CFirstFileIds& ids) {
        return ids.m_pState ? &ids.m_pState->m_lines : nullptr;
    }
};

namespace {

// The first file's ids are used up by the comparison they serve, however it returns.
struct SReleaseOnReturn {
    CFirstFileIds& m_ids;
    ~SReleaseOnReturn() { m_ids.Release(); }
};

} // namespace

CFirstFileIds::CFirstFileIds() = default;
CFirstFileIds::~CFirstFileIds() = default;

void CFirstFileIds::Intern(const CSourceFile& a, bool ignoreWhiteSpace) {
    m_pState.reset();
    auto state = std::make_unique<SFirstFileState>(
        SFirstFileState{SFirstLines(ignoreWhiteSpace, 0, a.m_nLines)});
    // No group: this runs beside other work, as one of a group's tasks.
    InternFirstLines(a, state->m_lines, nullptr);
    m_pState = std::move(state);
}

bool CFirstFileIds::Holds(bool ignoreWhiteSpace) const {
    return m_pState && m_pState->m_lines.m_bIgnoreWhiteSpace == ignoreWhiteSpace;
}

void CFirstFileIds::Release() {
    m_pState.reset();
}

SInternedLines InternLines(const CSourceFile& a, const CSourceFile& b, bool ignoreWhiteSpace,
                           bool leavePrefixOut, CTaskGroup* group, CFirstFileIds& first) {
    if (!first.Holds(ignoreWhiteSpace)) {
        first.Release();
        return InternLines(a, b, ignoreWhiteSpace, leavePrefixOut, group);
    }
    const SLeftOut left = PrefixLeftOut(a, b, ignoreWhiteSpace, leavePrefixOut);
    const SReleaseOnReturn release{first};
    return Intern(a, b, ignoreWhiteSpace, left, group, SFirstFileAccess::Of(first));
}

SInternedLines InternLinesForHarder(const CSourceFile& a, const CSourceFile& b,
                                    bool ignoreWhiteSpace, std::int64_t bound, CTaskGroup* group,
                                    CFirstFileIds& first) {
    const SReleaseOnReturn release{first};
    const SLeftOut left = LeftOutForHarder(a, b, ignoreWhiteSpace, bound);
    // A common start left out is renumbered away, as for the plain search.
    if (left.m_nUniform > 0 || !first.Holds(ignoreWhiteSpace)) {
        first.Release();
        return Intern(a, b, ignoreWhiteSpace, left, group);
    }
    return Intern(a, b, ignoreWhiteSpace, left, group, SFirstFileAccess::Of(first));
}

SInternedLines InternLines(const CSourceFile& a, const CSourceFile& b, bool ignoreWhiteSpace,
                           bool leavePrefixOut, CTaskGroup* group) {
    return Intern(a, b, ignoreWhiteSpace, PrefixLeftOut(a, b, ignoreWhiteSpace, leavePrefixOut),
                  group);
}

struct SSharedFirstState {
    bool m_bIgnoreWhiteSpace = false;
    SPartTables m_parts;
};

struct SSharedFirstAccess {
    static const SSharedFirstState* Of(const CSharedFirstIds& ids) { return ids.m_pState.get(); }
};

CSharedFirstIds::CSharedFirstIds() = default;
CSharedFirstIds::~CSharedFirstIds() = default;

void CSharedFirstIds::Intern(const CSourceFile& a, bool ignoreWhiteSpace, CTaskGroup& group) {
    m_pState.reset();
    auto state = std::make_unique<SSharedFirstState>();
    state->m_bIgnoreWhiteSpace = ignoreWhiteSpace;
    BuildParts(a, ignoreWhiteSpace, 0, group, PartBitsFor(group), state->m_parts);
    m_pState = std::move(state);
}

bool CSharedFirstIds::Holds(bool ignoreWhiteSpace) const {
    return m_pState && m_pState->m_bIgnoreWhiteSpace == ignoreWhiteSpace;
}

void CSharedFirstIds::Release() {
    m_pState.reset();
}

SInternedLines InternLines(const CSourceFile& a, const CSourceFile& b, bool ignoreWhiteSpace,
                           bool leavePrefixOut, CTaskGroup* group, const CSharedFirstIds& shared) {
    const SSharedFirstState* state = SSharedFirstAccess::Of(shared);
    const SLeftOut left = PrefixLeftOut(a, b, ignoreWhiteSpace, leavePrefixOut);
    CTaskGroup alone(1);
    CTaskGroup& threads = group ? *group : alone;
    SInternedLines out = Started(left);
    LayOutParts(state->m_parts, left.m_nFromA, out, threads);
    LookUpParts(state->m_parts, b, ignoreWhiteSpace, left.m_nFromB, left.m_nFromA > 0, out,
                threads);
    return out;
}
