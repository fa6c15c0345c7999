#include "MergeDiffs.h"

#include "HeldMessages.h"
#include "LineIds.h"
#include "MessageSink.h"
#include "SourceFile.h"
#include "TaskGroup.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// One side of the merge: loads the derived file, unless it was loaded with the
// predecessor, and compares the predecessor with it.
struct SSide {
    SSide(const std::string& name, CDiffText& text) : m_pName(&name), m_pText(&text) {}

    const std::string* m_pName;
    CDiffText* m_pText;
    // Shared with the text, whose lines point into it.
    std::shared_ptr<CSourceFile> m_file = std::make_shared<CSourceFile>();
    CHeldMessages m_messages;
    bool m_bLoadTried = false;
    int m_nLoaded = 0;
    int m_nResult = 0;

    void Load() {
        m_bLoadTried = true;
        m_nLoaded = m_file->Load(*m_pName, &m_messages);
    }

    // The lines of both files interned already, when they were; the comparison takes
    // them over.
    std::optional<SInternedLines> m_interned;

    void Run(const std::shared_ptr<CSourceFile>& predecessor, const std::string& predecessorName,
             const SDiffOptions& options, int threads) {
        try {
            Compare(predecessor, predecessorName, options, threads);
        } catch (const std::bad_alloc&) {
            m_nResult = 0; // not even the message fitted
        }
        m_interned.reset();
    }

    void Compare(const std::shared_ptr<CSourceFile>& predecessor,
                 const std::string& predecessorName, const SDiffOptions& options, int threads) {
        if (!m_bLoadTried) {
            Load();
        }
        if (!m_nLoaded) {
            return;
        }
        CTaskGroup group(threads);
        // The text points into both files rather than copying their lines: on large
        // files the copies were as much fresh memory again as the files.
        CDiffTextPieceOutput out(*m_pText);
        m_nResult = DiffSourceFiles(*predecessor, *m_file, options,
                                    static_cast<CDiffTextOutput&>(out), &group,
                                    m_interned ? &*m_interned : nullptr);
        if (m_nResult) {
            m_pText->m_keep = {predecessor, m_file};
        } else {
            m_pText->Clear();
            m_messages.ShowMessage(NoMemoryToCompareMessage(predecessorName, *m_pName));
        }
    }
};

// The size of the three files from which pool pages are faulted in ahead.
constexpr long long kWarmFrom = 48ll << 20;

// The bytes of a regular file, 0 for anything else.
long long RegularFileSize(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
}

} // namespace

int DiffForMerge(const std::string& predecessorName, const std::string& firstName,
                 const std::string& secondName, CDiffText& first, CDiffText& second,
                 const SDiffOptions& options, CMessageSink* sink) {
    first.Clear();
    second.Clear();
    const int cpus = ComparisonThreads();
    auto predecessor = std::make_shared<CSourceFile>();
    SSide sides[2] = {{firstName, first}, {secondName, second}};
    // The derived files that are large regular files load with the predecessor; the
    // others wait for it, as reading them may consume them. Their messages are held, so
    // that a predecessor that cannot be loaded is all that is told. With fewer than three
    // CPUs this gains nothing over loading the derived files together after it (and was
    // measured slower on two).
    SSide* alongside[2] = {};
    int nAlongside = 0;
    if (cpus > 2 && WorthLoadingAlongside(predecessorName)) {
        for (SSide& side : sides) {
            if (WorthLoadingAlongside(*side.m_pName)) {
                alongside[nAlongside++] = &side;
            }
        }
    }
    // While the files load, the CPUs that no load takes fault in pages that the files and
    // the comparisons' tables take next. Half the files' size: more was not measured to
    // gain more on the merge of three 40 MB files, and the files alone take twice that,
    // so few of these pages, if any, are faulted in for nothing. On smaller files the
    // threads would cost more than the faults they save.
    std::unique_ptr<CLargePoolWarmer> warmer;
    const long long bytes = nAlongside > 0 ? RegularFileSize(predecessorName) +
                                                 RegularFileSize(firstName) +
                                                 RegularFileSize(secondName)
                                           : 0;
    const bool warm = bytes >= kWarmFrom;
    const int spare = cpus - 1 - nAlongside;
    // Files that are mapped take no pages of the pool: then the loads take only their
    // line indexes, and warming those was measured to gain nothing (the merge of three
    // 40 MB files after a pause: 0.19 s without, 0.20 to 0.225 s with a sixteenth to a
    // half of the files' size).
    const bool mapped = CSourceFile::WouldMap(RegularFileSize(predecessorName)) &&
                        CSourceFile::WouldMap(RegularFileSize(firstName)) &&
                        CSourceFile::WouldMap(RegularFileSize(secondName));
    if (warm && spare > 0 && !mapped) {
        warmer = std::make_unique<CLargePoolWarmer>(static_cast<std::size_t>(bytes / 2), spare);
    }
    // The predecessor's lines are interned once for both comparisons when each would
    // intern them on its own in parts: the tables of one set of them, and the time to
    // fill them, are saved. Only where all three files load at once (so that the line
    // counts are known before the comparisons start), and not for the searches of other
    // options, which take lines of their own.
    const bool mayShare = nAlongside == 2 && !options.m_bWorkHarder && !options.m_bRefine;
    // Made before the files load, so that its threads are ready when they have.
    CTaskGroup group(mayShare ? cpus : (cpus < 1 + nAlongside ? cpus : 1 + nAlongside));
    if (mayShare) {
        group.StartAll();
    }
    if (nAlongside > 0) {
        CHeldMessages held;
        int loaded = 0;
        group.Run(1 + nAlongside, [&](int k) {
            if (k == 0) {
                loaded = predecessor->Load(predecessorName, &held);
            } else {
                alongside[k - 1]->Load();
            }
        });
        held.PassTo(sink);
        if (!loaded) {
            return 0;
        }
    } else if (!predecessor->Load(predecessorName, sink)) {
        return 0;
    }
    if (warm && nAlongside == 2 && sides[0].m_nLoaded && sides[1].m_nLoaded) {
        // The same for the tables of the comparisons while they run, now that the line
        // counts are known: their searches leave CPUs idle. 12 bytes a line of each
        // comparison, about half what the tables of a merge of three 40 MB files took when
        // each comparison interned the predecessor itself: a merge of three equal files,
        // whose tables are the smallest, faults in little more than it takes.
        const long long slots = 2LL * predecessor->m_nLines + sides[0].m_file->m_nLines +
                                sides[1].m_file->m_nLines;
        warmer.reset();
        warmer = std::make_unique<CLargePoolWarmer>(static_cast<std::size_t>(slots) * 12,
                                                    (cpus - 1) / 2);
    }
    const bool bothLoaded = sides[0].m_bLoadTried && sides[0].m_nLoaded &&
                            sides[1].m_bLoadTried && sides[1].m_nLoaded;
    if (mayShare && bothLoaded &&
        predecessor->m_nLines + std::min(sides[0].m_file->m_nLines, sides[1].m_file->m_nLines) >=
            kInternInPartsFrom) {
        // Both sides' lines are interned here, on all the threads, one side after the
        // other: split between the comparisons, the side with fewer threads finished its
        // lookups well after the other, whose search could not make up for it. The
        // predecessor's tables go before the searches take memory of their own.
        try {
            CSharedFirstIds shared;
            shared.Intern(*predecessor, options.m_bIgnoreWhiteSpace, group);
            for (SSide& side : sides) {
                side.m_interned =
                    InternForPlainSearch(*predecessor, *side.m_file, options, group, shared);
            }
        } catch (const std::bad_alloc&) {
            // Each comparison interns the lines it needs, and finds out for itself
            // whether there is memory for them.
            for (SSide& side : sides) {
                side.m_interned.reset();
            }
        }
    }
    bool ranBoth = false;
    if (cpus > 1) {
        // Each comparison has half the threads.
        const int threads = cpus / 2;
        try {
            std::thread worker(
                [&] { sides[0].Run(predecessor, predecessorName, options, threads); });
            sides[1].Run(predecessor, predecessorName, options, cpus - threads);
            worker.join();
            ranBoth = true;
        } catch (const std::system_error&) {
            // No thread to be had: the sides run one after the other below.
        }
    }
    if (!ranBoth) {
        sides[0].Run(predecessor, predecessorName, options, 1);
        if (sides[0].m_nResult) {
            sides[1].Run(predecessor, predecessorName, options, 1);
        }
    }
    for (const SSide& side : sides) {
        side.m_messages.PassTo(sink);
        if (!side.m_nResult) {
            first.Clear();
            second.Clear();
            return 0;
        }
    }
    return 1;
}
