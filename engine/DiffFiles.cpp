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
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The stages in order: line ids, the search, the text. Throws std::bad_alloc.
void Compare(const CSourceFile& a, const CSourceFile& b, const SDiffOptions& options,
             CDiffTextOutput& output, CTaskGroup& group) {
    const int nA = a.m_nLines;
    const int nB = b.m_nLines;
    CLargeVector<SMatch> matches;
    {
        const std::int64_t bound =
            (nA > nB ? nA - nB : nB - nA) + static_cast<std::int64_t>(options.m_nLineWindow);
        // The plain search pairs the common start on its own, unless the bound lets it
        // pair nothing, when refining would look at every line.
        const bool leavePrefixOut = !options.m_bWorkHarder && bound >= 0;
        // Refining reads every line of a change, so it gets them all.
        const SInternedLines lines =
            options.m_bWorkHarder && !options.m_bRefine
                ? InternLinesForHarder(a, b, options.m_bIgnoreWhiteSpace, bound, &group)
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

// From this size of the second file on, the comparison shares the lookups of its lines
// among the threads, so they are started before the files load: in a fresh process a
// new thread was seen to take milliseconds before it first ran.
constexpr long long kStartThreadsFrom = 1ll << 20;

} // namespace

bool WorthLoadingAlongside(const std::string& name) {
    // Only a regular file: reading a pipe or a terminal takes its text away, so it waits
    // until the files before it have loaded.
    return RegularFileSize(name) >= kLoadAlongsideFrom && NoAddressSpaceLimit();
}

int DiffSourceFiles(const CSourceFile& a, const CSourceFile& b, const SDiffOptions& options,
                    CDiffTextOutput& output, CTaskGroup* group) {
    try {
        if (group) {
            Compare(a, b, options, output, *group);
        } else {
            CTaskGroup own(ComparisonThreads());
            Compare(a, b, options, output, own);
        }
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int DiffSourceFiles(const CSourceFile& a, const CSourceFile& b, const SDiffOptions& options,
                    CDiffText& output, CTaskGroup* group) {
    CDiffTextStoreOutput store(output);
    if (DiffSourceFiles(a, b, options, static_cast<CDiffTextOutput&>(store), group)) {
        return 1;
    }
    output.Clear(); // whatever was there, or a text cut short
    return 0;
}

namespace {

template <class Output>
int LoadAndCompare(const std::string& firstName, const std::string& secondName, Output& output,
                   const SDiffOptions& options, CMessageSink* sink) {
    CTaskGroup group(ComparisonThreads());
    if (group.Threads() > 1 && RegularFileSize(secondName) >= kStartThreadsFrom &&
        NoAddressSpaceLimit()) {
        group.StartAll();
    }
    CSourceFile a;
    CSourceFile b;
    if (group.Threads() > 1 && WorthLoadingAlongside(firstName) &&
        WorthLoadingAlongside(secondName)) {
        // Both at once; the messages come as from one load after the other, and those of
        // B only when A has loaded.
        CHeldMessages held[2];
        int loaded[2] = {0, 0};
        group.Run(2, [&](int k) {
            loaded[k] = k == 0 ? a.Load(firstName, &held[0]) : b.Load(secondName, &held[1]);
        });
        for (int k = 0; k < 2; ++k) {
            held[k].PassTo(sink);
            if (!loaded[k]) {
                return 0;
            }
        }
    } else if (!a.Load(firstName, sink) || !b.Load(secondName, sink)) {
        return 0;
    }
    if (DiffSourceFiles(a, b, options, output, &group)) {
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
