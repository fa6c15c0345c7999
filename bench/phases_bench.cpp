// The stages of one plain comparison timed inside the process: loading both files, their
// line ids, the plain search. Each round loads afresh, so that the memory the stages
// take is fresh as in a run of quorlex-cli; the threads of the group live across rounds.
//
//   phases_bench FIRST SECOND [--rounds N] [--side-by-side] [--threads N]
//
// Prints the median and the least time of each stage over the rounds, in milliseconds.
// --side-by-side loads the two files at the same time, as DiffFiles does from
// kLoadAlongsideFrom on.

#include "DiffFiles.h"
#include "LineIds.h"
#include "PlainSearch.h"
#include "SourceFile.h"
#include "TaskGroup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Print(const char* name, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%-8s median %7.2f ms  least %7.2f ms\n", name, times[times.size() / 2],
                times.front());
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    int rounds = 40;
    bool sideBySide = false;
    int threads = ComparisonThreads();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--threads" && i + 1 < argc) {
            threads = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--side-by-side") {
            sideBySide = true;
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) {
        std::fprintf(stderr, "usage: phases_bench FIRST SECOND [--rounds N] [--side-by-side] "
                             "[--threads N]\n");
        return 2;
    }
    CTaskGroup group(threads);
    group.StartAll();
    std::vector<double> load, intern, search;
    for (int round = 0; round < rounds; ++round) {
        const double t0 = NowMs();
        CSourceFile a;
        CSourceFile b;
        int loaded[2] = {0, 0};
        if (sideBySide) {
            group.Run(2, [&](int k) {
                loaded[k] = k == 0 ? a.Load(files[0], nullptr) : b.Load(files[1], nullptr);
            });
        } else {
            loaded[0] = a.Load(files[0], nullptr);
            loaded[1] = b.Load(files[1], nullptr);
        }
        if (!loaded[0] || !loaded[1]) {
            std::fprintf(stderr, "phases_bench: a file does not load\n");
            return 2;
        }
        const double t1 = NowMs();
        const std::int64_t bound =
            (a.m_nLines > b.m_nLines ? a.m_nLines - b.m_nLines : b.m_nLines - a.m_nLines) + 250;
        const SInternedLines lines = InternLines(a, b, false, true, &group);
        const double t2 = NowMs();
        const CLargeVector<SMatch> matches = PlainSearch(lines, a.m_nLines, b.m_nLines, bound);
        const double t3 = NowMs();
        load.push_back(t1 - t0);
        intern.push_back(t2 - t1);
        search.push_back(t3 - t2);
    }
    Print("load", load);
    Print("line ids", intern);
    Print("search", search);
    return 0;
}
