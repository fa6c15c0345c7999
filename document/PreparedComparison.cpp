/*
 * Runs a two-file or three-file comparison on a worker thread and keeps its listing, counts,
 * messages and any exception for a later caller. The worker writes these results without the lock
 * and then sets m_bEnded under it, so they may be read only once Wait has returned or the callback
 * has been called. The lock itself covers just m_bEnded and m_done.
 */
#include "PreparedComparison.h"

#include "DiffListing.h"
#include "LargeAlloc.h"
#include "MergeDiffs.h"
#include "MergeListing.h"
#include "MessageSink.h"

#include <system_error>
#include <utility>

namespace {

class CMessageList : public CMessageSink {
public:
    explicit CMessageList(std::vector<std::string>& messages) : m_messages(messages) {}
    void ShowMessage(const std::string& text) override { m_messages.push_back(text); }

private:
    std::vector<std::string>& m_messages;
};

bool SameOptions(const SDiffOptions& a, const SDiffOptions& b) {
    return a.m_bIgnoreWhiteSpace == b.m_bIgnoreWhiteSpace && a.m_bWorkHarder == b.m_bWorkHarder &&
           a.m_nLineWindow == b.m_nLineWindow && a.m_bRefine == b.m_bRefine;
}

} // namespace

CPreparedComparison::CPreparedComparison(SRequest request) : m_request(std::move(request)) {
    if (m_request.m_names.size() != 2 && m_request.m_names.size() != 3) {
        // No worker exists yet, so no lock is needed; with the flag set, Wait returns at once and
        // WhenDone calls back directly.
        m_bEnded = true;
        return;
    }
    try {
        m_worker = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        m_bEnded = true;
    }
}

CPreparedComparison::~CPreparedComparison() {
    if (m_worker.joinable()) {
        // The join also waits for a callback running on the worker, so that callback must not
        // destroy this object.
        m_worker.join();
    }
}

bool CPreparedComparison::Matches(const std::vector<std::string>& names,
                                  const SDiffOptions& options) const {
    return Started() && names == m_request.m_names && SameOptions(options, m_request.m_options);
}

void CPreparedComparison::Run() {
    try {
        Compare();
    } catch (...) {
        m_error = std::current_exception();
    }
    std::function<void()> done;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bEnded = true;
        // Taken in the same locked step that sets m_bEnded: WhenDone either stores its callback
        // before this or sees the flag and calls it itself, so it runs once. Calling it after
        // unlocking lets it use Wait without deadlock.
        done = std::move(m_done);
    }
    m_ended.notify_all();
    if (done) {
        done();
    }
}

void CPreparedComparison::Compare() {
    // The comparison's scratch memory is not kept resident once the listing is built.
    CLargePoolTrimmer trim;
    CMessageList sink(m_messages);
    const std::vector<std::string>& names = m_request.m_names;
    if (names.size() == 2) {
        CDiffListingOutput out(m_listing);
        if (!DiffFiles(names[0], names[1], out, m_request.m_options, &sink)) {
            m_listing.Clear(); // what a comparison cut short had written
            return;
        }
        m_nDifferences = out.Differences();
    } else {
        CDiffText first;
        CDiffText second;
        if (!DiffForMerge(names[0], names[1], names[2], first, second, m_request.m_options,
                          &sink)) {
            return;
        }
        const SMergeCounts counts = BuildMergeListing(first, second, m_listing);
        m_nDifferences = counts.m_nDifferences;
        m_nConflicts = counts.m_nConflicts;
    }
    // Not reached after a failed comparison or an exception, so m_bSucceeded then stays false.
    m_bSucceeded = true;
}

void CPreparedComparison::WhenDone(std::function<void()> done) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_bEnded) {
            m_done = std::move(done);
            return;
        }
    }
    if (done) {
        done();
    }
}

void CPreparedComparison::Wait() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_ended.wait(lock, [this] { return m_bEnded; });
}
