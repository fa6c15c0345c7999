#include "MergeDiffs.h"

#include "MessageSink.h"
#include "SourceFile.h"

#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Messages kept back, so that the two sides can tell theirs in the order of a run one
// after the other.
class CHeldMessages : public CMessageSink {
public:
    void ShowMessage(const std::string& text) override { m_messages.push_back(text); }
    void PassTo(CMessageSink* sink) const {
        if (sink) {
            for (const std::string& text : m_messages) {
                sink->ShowMessage(text);
            }
        }
    }

private:
    std::vector<std::string> m_messages;
};

// One side of the merge: loads the derived file and compares the predecessor with it.
struct SSide {
    const std::string* m_pName;
    CDiffText* m_pText;
    CHeldMessages m_messages;
    int m_nResult = 0;

    void Run(const CSourceFile& predecessor, const std::string& predecessorName,
             const SDiffOptions& options) {
        try {
            Compare(predecessor, predecessorName, options);
        } catch (const std::bad_alloc&) {
            m_nResult = 0; // not even the message fitted
        }
    }

    void Compare(const CSourceFile& predecessor, const std::string& predecessorName,
                 const SDiffOptions& options) {
        CSourceFile file;
        if (!file.Load(*m_pName, &m_messages)) {
            return;
        }
        m_nResult = DiffSourceFiles(predecessor, file, options, *m_pText);
        if (!m_nResult) {
            m_messages.ShowMessage(NoMemoryToCompareMessage(predecessorName, *m_pName));
        }
    }
};

} // namespace

int DiffForMerge(const std::string& predecessorName, const std::string& firstName,
                 const std::string& secondName, CDiffText& first, CDiffText& second,
                 const SDiffOptions& options, CMessageSink* sink) {
    first.Clear();
    second.Clear();
    CSourceFile predecessor;
    if (!predecessor.Load(predecessorName, sink)) {
        return 0;
    }
    SSide sides[2] = {{&firstName, &first, {}, 0}, {&secondName, &second, {}, 0}};
    bool ranBoth = false;
    if (std::thread::hardware_concurrency() > 1) {
        try {
            std::thread worker([&] { sides[0].Run(predecessor, predecessorName, options); });
            sides[1].Run(predecessor, predecessorName, options);
            worker.join();
            ranBoth = true;
        } catch (const std::system_error&) {
            // No thread to be had: the sides run one after the other below.
        }
    }
    if (!ranBoth) {
        sides[0].Run(predecessor, predecessorName, options);
        if (sides[0].m_nResult) {
            sides[1].Run(predecessor, predecessorName, options);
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
