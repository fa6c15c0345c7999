#pragma once

#include "DiffText.h"
#include "DiffTextWriter.h"

#include <optional>
#include <string>

class CMessageSink;
class CSharedFirstIds;
class CSourceFile;
class CTaskGroup;
struct SInternedLines;

// How two files are compared.
struct SDiffOptions {
    // Compare lines without their leading and trailing blanks and tabs.
    bool m_bIgnoreWhiteSpace = false;
    // Choose among equally long chains by the harder search's rules.
    bool m_bWorkHarder = false;
    // Lines are paired only when their numbers differ by at most |nA - nB| + this.
    int m_nLineWindow = 250;
    // Search each change section the window leaves again with a bound that covers it,
    // so that moved and displaced blocks pair up; off, the result is the window's alone.
    bool m_bRefine = false;
};

// Compares the lines of two loaded files and writes the difference text into output.
// Returns 1, or 0 when the comparison needs more memory than there is: a CDiffText is
// then left empty, while a streamed output may have had part of the text. Nothing is
// told to anyone; the caller reports.
//
// The lines are matched by a longest-common-subsequence search bounded by the pairing
// bound |nA - nB| + m_nLineWindow; m_bWorkHarder changes which of several equally long
// chains survives.
//
// The stages that can share their work do so among the threads of group, or of a group
// of ComparisonThreads() when none is given; small files are compared in the calling
// thread alone.
//
// interned, when given, holds the lines of a and b as InternForPlainSearch interned them
// for these options; the comparison takes them over instead of interning.
int DiffSourceFiles(const CSourceFile& a, const CSourceFile& b, const SDiffOptions& options,
                    CDiffText& output, CTaskGroup* group = nullptr);
int DiffSourceFiles(const CSourceFile& a, const CSourceFile& b, const SDiffOptions& options,
                    CDiffTextOutput& output, CTaskGroup* group = nullptr,
                    SInternedLines* interned = nullptr);

// The lines of a and b interned as DiffSourceFiles interns them for options, with a's
// lines taken from shared, on the threads of group; none when the options take lines of
// another kind (the harder search, refining) or shared holds other keys. Throws
// std::bad_alloc.
std::optional<SInternedLines> InternForPlainSearch(const CSourceFile& a, const CSourceFile& b,
                                                   const SDiffOptions& options, CTaskGroup& group,
                                                   const CSharedFirstIds& shared);

// The size from which a file is loaded at the same time as another. Below it the second
// thread was not measured to gain anything: on files of 20 MB (500,000 lines) each, its
// start and the faults on fresh memory from two threads eat what it saves; on 200,000
// lines of 5 MB each, now that loading hashes the lines too, two loads side by side took
// as long in quorlex-cli as one after the other (the second thread often started late).
inline constexpr long long kLoadAlongsideFrom = 24ll << 20;

// From this size of the second file on (a regular file), DiffFiles starts its threads
// before the files load, unless an address-space limit is set: in a fresh process a new
// thread was seen to take milliseconds before it first ran. Below kLoadAlongsideFrom, the
// first file's lines are then interned while the second file loads on another thread,
// for the comparisons that take the plain search's ids.
inline constexpr long long kStartThreadsFrom = 4ll << 20;

// How many threads, the caller's among them, one comparison may use.
int ComparisonThreads();
// Whether a file is worth loading at the same time as another: a regular file of at
// least kLoadAlongsideFrom bytes, when the process has no address-space limit. Only a
// regular file, as reading anything else may consume it; and under such a limit a thread
// of its own takes room (its stack, its heap) that the files may need.
bool WorthLoadingAlongside(const std::string& name);

// Loads two files and compares them. Returns 1, or 0 when either file cannot be loaded
// (the loader has told the sink why, and output is unchanged) or when the comparison
// needs more memory than there is (the sink is told NoMemoryToCompareMessage; a
// CDiffText is left empty). A is loaded first; when it fails B is not tried, or, when
// B is loaded at the same time (a large regular file), what B's load found is not told.
int DiffFiles(const std::string& firstName, const std::string& secondName, CDiffText& output,
              const SDiffOptions& options, CMessageSink* sink);
int DiffFiles(const std::string& firstName, const std::string& secondName, CDiffTextOutput& output,
              const SDiffOptions& options, CMessageSink* sink);

// The message shown when two files load but their comparison does not fit in memory.
std::string NoMemoryToCompareMessage(const std::string& firstName, const std::string& secondName);
