#include "DiffFiles.h"

#include "HarderSearch.h"
#include "HeldMessages.h"
#include "LineIds.h"
#include "MessageSink.h"
#include "PlainSearch.h"
#include "Refine.h"
#include "SourceFile.h"
#include "TaskGroup.h"

#include <cstdint>
#include <new>
#include <optional>
#include <utility>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Whether the comparison takes the ids of InternLines, which CFirstFileIds can begin.
bool InternsAsPlain(const SDiffOptions& options) {
    return !options.m_bWorkHarder || options.m_bRefine;
}

// Whether the plain search is to pair the common start on its own: unless the bound lets
// it pair nothing, when refining would look at every line.
bool LeavesPrefixOut(const SDiffOptions& options, std::int64_t bound) {
    return !options.m_bWorkHarder && bound >= 0;
}

std::int64_t BoundOf(const SDiffOptions& options, int nA, int nB) {
    return (nA > nB ? nA - nB : nB - nA) + static_cast<std::int64_t>(options.m_nLineWindow);
}

// The stages in order: line ids, the search, the text. first, when given, holds the
// first file's lines interned already; interned, when given, both files' lines, which
// are taken over. Throws std::bad_alloc.
void Compare(const CSourceFile& a, const CSourceFile& b, const SDiffOptions& options,
             CDiffTextOutput& output, CTaskGroup& group, CFirstFileIds* first,
             SInternedLines* interned) {
    const int nA = a.m_nLines;
    const int nB = b.m_nLines;
    CLargeVector<SMatch> matches;
    {
        const std::int64_t bound = BoundOf(options, nA, nB);
        const bool leavePrefixOut = LeavesPrefixOut(options, bound);
        // Refining reads every line of a change, so it gets them all.
        const SInternedLines lines =
            interned ? std::move(*interned)
            : !InternsAsPlain(options)
                ? (first ? InternLinesForHarder(a, b, options.m_bIgnoreWhiteSpace, bound, &group,
                                                *first)
                         : InternLinesForHarder(a, b, options.m_bIgnoreWhiteSpace, bound, &group))
            : first ? InternLines(a, b, options.m_bIgnoreWhiteSpace, leavePrefixOut, &group, *first)
                    : InternLines(a, b, options.m_bIgnoreWhiteSpace, leavePrefixOut, &group);
        if (options.m_bRefine) {
            matches = SearchRefined(lines, nA, nB, bound, options.m_bWorkHarder);
        } else {
            matches = options.m_bWorkHarder ? HarderSearch(lines, nA, nB, bound)
                                            : PlainSearch(lines, nA, nB, bound);
        }
    } // the ids go before the text is written, to keep the peak of memory down
    WriteDiffText(output, a, b, matches);
}

} // namespace

std::string NoMemoryToCompareMessage(const std::string& firstName, const std::string& secondName) {
    return "Not enough memory to compare " + firstName + " with " + secondName;
}

// Past this many threads the stages that share their work gain little more: they wait on
// memory, and every thread is one more to start.
constexpr int kMostThreads = 8;
int ComparisonThreads() {
    const int cpus = UsableCpus();
    return cpus < kMostThreads ? cpus : kMostThreads;
}

namespace {

// The size of a regular file, or -1 for anything else.
long long RegularFileSize(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)
               ? static_cast<long long>(st.st_size)
               : -1;
}

// Whether another thread may take address space (its stack, its heap) without taking it
// from what the files need.
bool NoAddressSpaceLimit() {
    rlimit space{};
    return ::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur == RLIM_INFINITY;
}

} // namespace

bool WorthLoadingAlongside(const std::string& name) {
    // Only a regular file: reading a pipe or a terminal takes its text away, so it waits
    // until the files before it have loaded.
    return RegularFileSize(name) >= kLoadAlongsideFrom && NoAddressSpaceLimit();
}

namespace {

int CompareLoaded(const CSourceFile& a, const CSourceFile& b, const SDiffOptions& options,
                  CDiffTextOutput& output, CTaskGroup* group, CFirstFileIds* first,
                  SInternedLines* interned = nullptr) {
    try {
        if (group) {
            Compare(a, b, options, output, *group, first, interned);
        } else {
            CTaskGroup own(ComparisonThreads());
            Compare(a, b, options, output, own, first, interned);
        }
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int CompareLoaded(const CSourceFile& a, const CSourceFile& b, const SDiffOptions& options,
                  CDiffText& output, CTaskGroup* group, CFirstFileIds* first) {
    CDiffTextStoreOutput store(output);
    if (CompareLoaded(a, b, options, static_cast<CDiffTextOutput&>(store), group, first)) {
        return 1;
    }
    output.Clear(); // whatever was there, or a text cut short
    return 0;
}

} // namespace

int DiffSourceFiles(const CSourceFile& a, const CSourceFile& b, const SDiffOptions& options,
                    CDiffTextOutput& output, CTaskGroup* group, SInternedLines* interned) {
    return CompareLoaded(a, b, options, output, group, nullptr, interned);
}

std::optional<SInternedLines> InternForPlainSearch(const CSourceFile& a, const CSourceFile& b,
                                                   const SDiffOptions& options, CTaskGroup& group,
                                                   const CSharedFirstIds& shared) {
    if (options.m_bWorkHarder || options.m_bRefine || !shared.Holds(options.m_bIgnoreWhiteSpace)) {
        return std::nullopt;
    }
    const bool leavePrefixOut = LeavesPrefixOut(options, BoundOf(options, a.m_nLines, b.m_nLines));
    return InternLines(a, b, options.m_bIgnoreWhiteSpace, leavePrefixOut, &group, shared);
}

int DiffSourceFiles(const CSourceFile& a, const CSourceFile& b, const SDiffOptions& options,
                    CDiffText& output, CTaskGroup* group) {
    return CompareLoaded(a, b, options, output, group, nullptr);
}

namespace {

// Loads A and B side by side, and with first given, interns A's lines once it has
// loaded, beside B's load, for the comparison `options` asks for, unless the threads
// would intern the lines of files this size together, or, for the harder search, its ids
// would not serve. Returns 1 with both loaded, or 0 after telling why a file cannot be
// used, as a load of one after the other tells it: a load that ran short of memory beside
// the other's work is made again alone, as the room the other took may be what it lacked.
int LoadSideBySide(const std::string& firstName, const std::string& secondName, CSourceFile& a,
                   std::optional<CSourceFile>& b, CFirstFileIds* first, const SDiffOptions& options,
                   CTaskGroup& group, CMessageSink* sink) {
    const long long sizeA = RegularFileSize(firstName);
    const long long sizeB = RegularFileSize(secondName);
    CHeldMessages held[2];
    int loaded[2] = {-1, -1}; // -1: not run
    try {
        group.Run(2, [&](int k) {
            if (k == 1) {
                loaded[1] = b->Load(secondName, &held[1]);
                return;
            }
            loaded[0] = a.Load(firstName, &held[0]);
            // B's lines guessed from its size, at A's length of line.
            const double linesB =
                sizeA > 0 ? static_cast<double>(a.m_nLines) * static_cast<double>(sizeB) /
                                static_cast<double>(sizeA)
                          : 0.0;
            if (first && loaded[0] == 1 &&
                a.m_nLines + linesB < static_cast<double>(kInternInPartsFrom) &&
                (InternsAsPlain(options) ||
                 FirstFileIdsServeHarder(a, options.m_bIgnoreWhiteSpace, options.m_nLineWindow))) {
                first->Intern(a, options.m_bIgnoreWhiteSpace);
            }
        });
    } catch (const std::bad_alloc&) {
        // Only the interning throws: without it, the comparison finds out for itself
        // whether there is memory enough.
        first->Release();
    }
    auto ranShort = [&](int k, const std::string& name) {
        return loaded[k] == 0 && held[k].Holds(NoMemoryToLoadMessage(name));
    };
    if (ranShort(0, firstName)) {
        b.emplace();
        if (first) {
            first->Release();
        }
        return a.Load(firstName, sink) && b->Load(secondName, sink);
    }
    held[0].PassTo(sink);
    if (loaded[0] != 1) {
        return 0;
    }
    if (loaded[1] == -1 || ranShort(1, secondName)) {
        if (first) {
            first->Release();
        }
        return b->Load(secondName, sink);
    }
    held[1].PassTo(sink);
    return loaded[1];
}

template <class Output>
int LoadAndCompare(const std::string& firstName, const std::string& secondName, Output& output,
                   const SDiffOptions& options, CMessageSink* sink) {
    CTaskGroup group(ComparisonThreads());
    const bool threadsEarly = group.Threads() > 1 &&
                              RegularFileSize(secondName) >= kStartThreadsFrom &&
                              NoAddressSpaceLimit();
    if (threadsEarly) {
        group.StartAll();
    }
    CSourceFile a;
    std::optional<CSourceFile> b(std::in_place);
    CFirstFileIds first;
    bool interningFirst = false;
    if (group.Threads() > 1 && WorthLoadingAlongside(firstName) &&
        WorthLoadingAlongside(secondName)) {
        // Both at once; the messages come as from one load after the other, and those of
        // B only when A has loaded.
        if (!LoadSideBySide(firstName, secondName, a, b, nullptr, options, group, sink)) {
            return 0;
        }
    } else if (threadsEarly && RegularFileSize(firstName) >= 0) {
        if (!LoadSideBySide(firstName, secondName, a, b, &first, options, group, sink)) {
            return 0;
        }
        interningFirst = true;
    } else if (!a.Load(firstName, sink) || !b->Load(secondName, sink)) {
        return 0;
    }
    if (CompareLoaded(a, *b, options, output, &group, interningFirst ? &first : nullptr)) {
        return 1;
    }
    if (sink) {
        sink->ShowMessage(NoMemoryToCompareMessage(firstName, secondName));
    }
    return 0;
}

} // namespace

int DiffFiles(const std::string& firstName, const std::string& secondName, CDiffTextOutput& output,
              const SDiffOptions& options, CMessageSink* sink) {
    return LoadAndCompare(firstName, secondName, output, options, sink);
}

int DiffFiles(const std::string& firstName, const std::string& secondName, CDiffText& output,
              const SDiffOptions& options, CMessageSink* sink) {
    return LoadAndCompare(firstName, secondName, output, options, sink);
}
