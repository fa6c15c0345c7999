#pragma once

#include "LargeAlloc.h"

#include <cstdint>
#include <memory>

class CSourceFile;
class CTaskGroup;

// An id that names no line: a second-file line whose key the first file lacks.
inline constexpr std::uint32_t kNoLine = 0xFFFFFFFFu;

// The lines of both files interned to integer ids by their comparison keys, and the
// lines of the first file listed by id: everything the searches need to know of the text.
struct SInternedLines {
    // The first file's lines of id x are m_occ[m_occStart[x] .. m_occStart[x + 1]),
    // ascending; the lists of all ids lie one after another.
    CLargeVector<std::uint32_t> m_occStart;
    CLargeVector<int> m_occ;
    // The id of each second-file line, or kNoLine when no first-file line has its key.
    CLargeVector<std::uint32_t> m_idB;
    // How many lines at the start of both files have equal keys, line for line.
    int m_nPrefix = 0;
    // From InternLinesForHarder: the length of the run of one line at the start of both
    // files that the harder search takes in one go; -1 when not told.
    int m_nUniform = -1;
    // From InternLinesForHarder, when it tells no such run: how many lines at the start of
    // both files the harder search pairs on the diagonal without reading them (see
    // PairedStartOfKeys); 0 when none.
    int m_nPairedStart = 0;
};

// Interns the lines of a and b. A line's key is its text, or its text without leading
// and trailing blanks and tabs when ignoreWhiteSpace is set; keys are equal when their
// bytes are. With leavePrefixOut, the lines of the common prefix are in no list and
// have no id (kNoLine), and a second-file line whose key only the first file's prefix
// has gets none either: for PlainSearch, which pairs the prefix without looking at it,
// and to which those lines could only be candidates that start a range.
// The values of the ids tell nothing: only which lines share one. With a group of
// several threads, files of many lines are interned by all of them at once.
// Throws std::bad_alloc when memory runs out.
SInternedLines InternLines(const CSourceFile& a, const CSourceFile& b, bool ignoreWhiteSpace,
                           bool leavePrefixOut = false, CTaskGroup* group = nullptr);
// The first file's half of InternLines, done before the second file is there (while it
// loads): its lines interned from the first one on, and counted by id. InternLines given
// it only adds what the second file tells: the common start, which it renumbers the ids
// without (to the very ids it would have given), and the second file's ids. Made for
// the files of one call only.
struct SFirstFileState;
class CFirstFileIds {
public:
    CFirstFileIds();
    ~CFirstFileIds();
    CFirstFileIds(const CFirstFileIds&) = delete;
    CFirstFileIds& operator=(const CFirstFileIds&) = delete;

    // Interns the lines of a, keyed as InternLines keys them with ignoreWhiteSpace; on
    // the calling thread alone. Throws std::bad_alloc, and then holds nothing.
    void Intern(const CSourceFile& a, bool ignoreWhiteSpace);
    // Whether Intern has been done, for these keys.
    bool Holds(bool ignoreWhiteSpace) const;
    // Lets go of all it holds.
    void Release();

private:
    friend struct SFirstFileAccess;
    std::unique_ptr<SFirstFileState> m_pState;
};

// The first file's lines interned once for several comparisons with it, such as the
// predecessor of a merge against both derived files: its lines split by hash into parts
// as InternLinesInParts splits them, all of them, however many the common start of each
// comparison leaves out.
struct SSharedFirstState;
class CSharedFirstIds {
public:
    CSharedFirstIds();
    ~CSharedFirstIds();
    CSharedFirstIds(const CSharedFirstIds&) = delete;
    CSharedFirstIds& operator=(const CSharedFirstIds&) = delete;

    // Interns the lines of a, keyed as InternLines keys them with ignoreWhiteSpace, with
    // the threads of group. Throws std::bad_alloc, and then holds nothing.
    void Intern(const CSourceFile& a, bool ignoreWhiteSpace, CTaskGroup& group);
    // Whether Intern has been done, for these keys.
    bool Holds(bool ignoreWhiteSpace) const;
    // Lets go of all it holds.
    void Release();

private:
    friend struct SSharedFirstAccess;
    std::unique_ptr<SSharedFirstState> m_pState;
};

// From this many lines in the two files together (less what is left out), InternLines
// with a group of several threads splits the keys among them (InternLinesInParts);
// below, one thread inserts the first file's lines, as CFirstFileIds does.
inline constexpr std::int64_t kInternInPartsFrom = 1200000;

// InternLines with the first file already interned: the same result. `first` must
// hold a's lines keyed with ignoreWhiteSpace; it is used up (released on return). The
// first file's lines are never split among threads here, whatever their number.
SInternedLines InternLines(const CSourceFile& a, const CSourceFile& b, bool ignoreWhiteSpace,
                           bool leavePrefixOut, CTaskGroup* group, CFirstFileIds& first);

// InternLines with the first file's lines taken from `shared`, which must hold a's lines
// keyed with ignoreWhiteSpace: the same lists and the same second-file lines without an
// id, with other values of the ids, and where the common start is left out, ids whose
// lines all lie in it keep an empty list (no second-file line has such an id). For
// PlainSearch; the shared lines are only read, so several threads may call it at once.
SInternedLines InternLines(const CSourceFile& a, const CSourceFile& b, bool ignoreWhiteSpace,
                           bool leavePrefixOut, CTaskGroup* group, const CSharedFirstIds& shared);

// For HarderSearch with pairing bound `bound`: as InternLines without leaving the prefix
// out, except that where both files start with a run of one line that the search takes
// in one go (m_nUniform lines of the second file), the lines it never reads after that
// run are left out: the first file's below m_nUniform - 1 and the second file's below
// m_nUniform. Without such a run, the same for a common start that the search pairs on
// the diagonal (m_nPairedStart lines). Not for refining, which reads every line of a
// change.
SInternedLines InternLinesForHarder(const CSourceFile& a, const CSourceFile& b,
                                    bool ignoreWhiteSpace, std::int64_t bound,
                                    CTaskGroup* group = nullptr);
// The same with the first file already interned by CFirstFileIds, which is used up: the
// same result. Where the run at the start leaves lines out, they are interned anew.
SInternedLines InternLinesForHarder(const CSourceFile& a, const CSourceFile& b,
                                    bool ignoreWhiteSpace, std::int64_t bound, CTaskGroup* group,
                                    CFirstFileIds& first);
// Whether InternLinesForHarder with line window `window` can take CFirstFileIds of a
// whatever the second file: when no run at the start is left out, which a run of a's
// first key of at most `window` lines, short of all of a, never is.
bool FirstFileIdsServeHarder(const CSourceFile& a, bool ignoreWhiteSpace, std::int64_t window);
// The same, split among the threads of group whatever the size of the files: the keys go
// by the top partBits bits (1 to 12) of their hashes to 2^partBits tables of their own.
SInternedLines InternLinesInParts(const CSourceFile& a, const CSourceFile& b,
                                  bool ignoreWhiteSpace, bool leavePrefixOut, CTaskGroup& group,
                                  int partBits);

// The candidates of the second-file lines taken in order: for line j, the first-file
// lines of its key at or below j + bound. Where they end only moves forward as j grows,
// so that a walk over the whole second file costs one step per candidate.
class CCandidates {
public:
    CCandidates(const SInternedLines& lines, std::int64_t bound)
        : m_lines(lines), m_reach(lines.m_occStart.begin(), lines.m_occStart.end() - 1),
          m_nBound(bound) {}

    // False when no first-file line has line j's key; else [first, end) are the lines of
    // its key, ascending, that lie at or below j + bound. Lines must come in ascending
    // order.
    bool Of(int j, const int*& first, const int*& end) {
        const std::uint32_t id = m_lines.m_idB[static_cast<std::size_t>(j)];
        if (id == kNoLine) {
            return false;
        }
        const int* occ = m_lines.m_occ.data();
        first = occ + m_lines.m_occStart[id];
        const int* last = occ + m_lines.m_occStart[id + 1];
        const std::int64_t top = static_cast<std::int64_t>(j) + m_nBound;
        const int* p = occ + m_reach[id];
        while (p != last && *p <= top) {
            ++p;
        }
        m_reach[id] = static_cast<std::uint32_t>(p - occ);
        end = p;
        return true;
    }

    // Lets the table go early, to keep the peak of memory down.
    void Release() { CLargeVector<std::uint32_t>().swap(m_reach); }

private:
    const SInternedLines& m_lines;
    CLargeVector<std::uint32_t> m_reach; // by id: where its candidates end
    std::int64_t m_nBound;
};
