#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The characters that differ between the old and the new line of a change, found by a
// shortest edit script over their bytes. Ranges are byte offsets into the lines' texts,
// widened to whole UTF-8 characters, ascending and not touching one another.
//
// The search is cheap for lines that differ in a few places and stops early for lines
// that differ everywhere: past kMaxEdits edits between the common head and tail, the
// part between them is one changed range on each side, told by counting the edits
// (EditsWithin) once the pair is more than a few rounds of the search apart. A line
// longer than kMaxPairLength is not compared at all; both lines are marked whole.
struct SCharRange {
    std::uint32_t m_nBegin;
    std::uint32_t m_nEnd;
    bool operator==(const SCharRange&) const = default;
};

class CChangedChars {
public:
    static constexpr std::size_t kMaxPairLength = 10000;
    static constexpr int kMaxEdits = 256;
    // Common runs shorter than this between two changed ranges are taken into the change:
    // a lone equal letter inside a rewritten word marks nothing a reader would care for.
    static constexpr std::uint32_t kMinCommonRun = 3;
    // The search's rounds before the edits of a pair are counted (see CompareMiddle).
    static constexpr int kRoundsBeforeCounting = 32;

    CChangedChars();

    // Compares the pair; the ranges are in OldRanges() and NewRanges() until the next call.
    // Reuses its buffers, so that a screen of pairs costs no allocation after the first.
    // The same pair twice in a row (its old row, then its new row) is compared once.
    void Compare(std::string_view oldText, std::string_view newText);
    const std::vector<SCharRange>& OldRanges() const { return m_old; }
    const std::vector<SCharRange>& NewRanges() const { return m_new; }

    // The fewest byte insertions and deletions that turn a into b when they are at most
    // limit (0 to kMaxEdits; a larger one counts as kMaxEdits), otherwise some number
    // above limit: the longest common subsequence counted 64 bytes a step over the
    // diagonals that a script of limit edits can reach. Costs the shorter length times a
    // few words, however many the edits.
    int EditsWithin(std::string_view a, std::string_view b, int limit);

    // Whether the search's rounds go over several diagonals at once, where the processor
    // can (the default); off, one at a time. The same marks either way; for the tests.
    void SetWideRounds(bool wide);
    // Whether the last pair is kept to be told again (the default); off for a caller that
    // never asks for the same pair twice in a row, which then pays no copy of each pair.
    void SetKeepsLastPair(bool keep) {
        m_bKeepLast = keep;
        m_bHaveLast = false;
    }

private:
    // Appends the ranges of the middle parts (after the common head, before the tail).
    void CompareMiddle(std::string_view a, std::string_view b, std::uint32_t offset);
    std::vector<SCharRange> m_old;
    std::vector<SCharRange> m_new;
    // The search's furthest x on each diagonal, one row of them per edit count.
    std::vector<int> m_trace;
    bool m_bWide = false;
    // The middle parts with room past their ends, for the rounds over several diagonals.
    std::string m_wideA;
    std::string m_wideB;
    // The common runs of the middle parts, from the end back.
    struct SSnake {
        int m_nX;
        int m_nY;
        int m_nLength;
    };
    std::vector<SSnake> m_snakes;
    // Whether the parts share a run of kMinCommonRun bytes: one bit a hashed run of the
    // old part, cleared again after each test.
    bool SharesRun(std::string_view a, std::string_view b);
    std::vector<std::uint64_t> m_runBits;
    // For EditsWithin: a bit row over the longer part for each byte it holds, one more
    // for the bytes it does not, and the row a byte has (0: none yet).
    std::vector<std::uint64_t> m_byteRows;
    std::vector<std::uint64_t> m_steps;
    std::uint16_t m_rowOfByte[256] = {};
    // The pair the ranges belong to, by its bytes: the same address may hold other text
    // by the next call.
    std::string m_lastOld;
    std::string m_lastNew;
    bool m_bHaveLast = false;
    bool m_bKeepLast = true;
};

// At most as many byte insertions and deletions as turn a into b, counted from how often
// each byte and each pair of neighbouring bytes occurs in them: lines that need more
// edits than the search may make are told from the counts alone. Past
// CChangedChars::kMaxEdits the bound may be less than the counts could show.
int EditsAtLeast(std::string_view a, std::string_view b);

// Where a row's partner stands in a change: the old and the new lines of a change are a
// run of change-from rows followed at once by a run of change-to rows of the same source;
// the i-th old line is paired with the i-th new line, and the lines the longer run has
// beyond the other's length have no partner.
//
// codeAt(row) gives the code of a row (0 past the ends); runs are found by walking from the
// row, so the cost is the length of the row's change, not the listing's.
struct SPairing {
    std::int64_t m_lPartner = -1; // -1: no partner
    // The run of the row's own side: [m_lRunFirst, m_lRunLast].
    std::int64_t m_lRunFirst = -1;
    std::int64_t m_lRunLast = -1;
    // The other side's run, empty (first > last) when there is none.
    std::int64_t m_lOtherFirst = 0;
    std::int64_t m_lOtherLast = -1;
    bool m_bOld = false;
};

template <class CodeAt>
SPairing FindPartner(std::int64_t row, std::int64_t count, CodeAt codeAt);

// The partner of a row of either run of a pairing found before, so that one walk serves
// both sides of a change: false when the row is in neither run; otherwise partner is -1
// when the row has none, and old tells whether the row is an old line.
bool PartnerInPairing(const SPairing& pairing, std::int64_t row, std::int64_t& partner, bool& old);

// The bits that say a line is the old or the new part of a change, and of which source.
bool IsChangeLine(unsigned code);

// The marks of the lines of a listing's changes, for a reader that goes down the rows (a
// listing written out, a screen painted): the pairing of a change is found once for both
// its runs, and as a change's old lines come before its new ones, the comparison made for
// an old line keeps its new side's ranges for the partner's row, so that each pair is
// compared once. What is kept is bounded; the pairs past the bound are compared again.
class CChangeMarks {
public:
    static constexpr std::size_t kMostKeptRanges = std::size_t{1} << 21;

    // The marks of row, one of count rows, or nullptr when it has no partner. codeAt(r)
    // gives the code of a row, textAt(r) its text. Valid until the next call.
    template <class CodeAt, class TextAt>
    const std::vector<SCharRange>* Find(std::int64_t row, std::int64_t count, CodeAt codeAt,
                                        TextAt textAt);
    // Forgets the pairing and what it kept, for rows that have changed.
    void Reset() {
        m_pairing = SPairing{};
        m_kept.clear();
        m_keptEnds.clear();
    }

private:
    CChangedChars m_changed;
    SPairing m_pairing;
    // The new side's ranges of the change's first pairs: pair i's end in m_kept is
    // m_keptEnds[i].
    std::vector<SCharRange> m_kept;
    std::vector<std::uint32_t> m_keptEnds;
    std::vector<SCharRange> m_marks;
};

class CTaskGroup;

// The marks of every change line of a listing, for a reader that goes down all its rows
// and wants each one's marks (a listing written out): the same marks as CChangeMarks
// gives, but the pairs ahead of the reader, of its change and of the changes after it,
// are compared in batches shared among the threads of a group. A batch's old sides are
// kept until the next batch, its new sides for the rows still to come (a change's new
// lines come after all of its old ones); what is kept is bounded, and a pair past the
// bound is compared again when its new row comes.
class CListingMarks {
public:
    static constexpr std::size_t kBatchBytes = std::size_t{4} << 20;
    static constexpr std::size_t kMostKept = std::size_t{1} << 21;
    // A pair of lines this short together is compared when its old row is read, as
    // CChangeMarks compares it: handing it to a batch would cost more than comparing it.
    static constexpr std::size_t kShortPair = 128;

    // group may be null, or have one thread: then the caller compares every pair itself.
    // batchBytes: about how many bytes of text a batch compares; mostKept: how many new
    // sides' ranges and pairs are kept at most (smaller ones for the tests).
    explicit CListingMarks(CTaskGroup* group, std::size_t batchBytes = kBatchBytes,
                           std::size_t mostKept = kMostKept);
    ~CListingMarks();
    CListingMarks(const CListingMarks&) = delete;
    CListingMarks& operator=(const CListingMarks&) = delete;

    // The marks of row, one of count rows: empty when it has no partner. codeAt(r) gives
    // the code of a row, textAt(r) its text; both are called on the caller's thread only,
    // for the rows of row's change and of the changes after it, and a text must stay
    // valid as long as the rows do not change. Valid until the next call.
    template <class CodeAt, class TextAt>
    std::span<const SCharRange> Find(std::int64_t row, std::int64_t count, CodeAt codeAt,
                                     TextAt textAt);
    // How many pairs were compared in batches so far: read down, within the bound, each
    // pair once.
    std::size_t ComparedPairs() const { return m_nCompared; }

private:
    struct SPairText {
        std::int64_t m_lOldRow;
        std::int64_t m_lNewRow;
        std::string_view m_old;
        std::string_view m_new;
    };
    // One side's ranges of pairs one after another, by ascending rows: pair i is of row
    // m_rows[i], and its end in m_ranges is m_ends[i].
    struct SRangeRun {
        std::vector<SCharRange> m_ranges;
        std::vector<std::uint32_t> m_ends;
        std::vector<std::int64_t> m_rows;
        std::size_t m_nHint = 0; // where the last row was found: the reader goes down
        void Clear() {
            m_ranges.clear();
            m_ends.clear();
            m_rows.clear();
            m_nHint = 0;
        }
        // The pair of row, or -1. Asked for each row of a change, most often of one pair
        // or none: found at the hint or its next without a call.
        std::ptrdiff_t IndexOf(std::int64_t row) {
            const std::size_t size = m_rows.size();
            if (size == 0) {
                return -1;
            }
            for (std::size_t i = m_nHint; i < size && i < m_nHint + 2; ++i) {
                if (m_rows[i] == row) {
                    m_nHint = i;
                    return static_cast<std::ptrdiff_t>(i);
                }
            }
            return Search(row);
        }
        // IndexOf past the hint.
        std::ptrdiff_t Search(std::int64_t row);
        std::span<const SCharRange> Pair(std::size_t i) const {
            const std::uint32_t begin = i == 0 ? 0 : m_ends[i - 1];
            return {m_ranges.data() + begin, m_ends[i] - begin};
        }
    };
    // What one task of a batch found.
    struct STaskOut {
        SRangeRun m_old;
        SRangeRun m_new;
    };
    // Takes into m_batch pair first of pairing (firstPair, its texts already read) and
    // those after it, then those of the changes after it, up to the batch's bytes.
    template <class CodeAt, class TextAt>
    void CollectBatch(SPairing pairing, std::int64_t first, SPairText firstPair,
                      std::int64_t count, CodeAt codeAt, TextAt textAt);
    // Compares m_batch, for row: its old sides' ranges replace those of the batch
    // before, its new sides' are kept after those kept, or in their place when those are
    // behind row, would not stay in order, or have reached the bound.
    void CompareBatch(std::int64_t row);
    std::unique_ptr<CChangedChars> TakeSearch();
    void GiveBackSearch(std::unique_ptr<CChangedChars> search);

    static bool IsShortPair(std::string_view a, std::string_view b) {
        return a.size() + b.size() <= kShortPair;
    }

    // The short pairs: compared as their old rows are read, their new sides kept for the
    // rows of the change still to come.
    CChangedChars m_shortSearch;
    SRangeRun m_shortNew;
    CTaskGroup* m_pGroup;
    std::size_t m_nBatchBytes;
    std::size_t m_nMostKept;
    SPairing m_pairing;
    std::vector<SPairText> m_batch;
    std::size_t m_nCompared = 0;
    SRangeRun m_batchOld;
    SRangeRun m_keptNew;
    std::vector<STaskOut> m_taskOut;
    std::vector<std::size_t> m_taskStarts;
    // The searches no task holds: each task takes one for its pairs.
    std::mutex m_searchLock;
    std::vector<std::unique_ptr<CChangedChars>> m_searches;
};

#include "ChangedChars.inl"
