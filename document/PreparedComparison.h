#pragma once

#include "DiffFiles.h"
#include "Listing.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A Diff or a Merge run on a thread of its own before the document asks for it, so that
// the program can set up its window while the files are read and compared. The document
// takes the outcome (see CQuorlexDoc::SetPrepared) when it is then asked for the same
// comparison with the same options, and tells its messages as the run itself would have.
class CPreparedComparison {
public:
    struct SRequest {
        // Two files for a Diff; three for a Merge, the predecessor first.
        std::vector<std::string> m_names;
        SDiffOptions m_options;
    };

    // Starts the run; when no thread can be had, nothing runs and Started() is false.
    explicit CPreparedComparison(SRequest request);
    // Waits for the run to end.
    ~CPreparedComparison();
    CPreparedComparison(const CPreparedComparison&) = delete;
    CPreparedComparison& operator=(const CPreparedComparison&) = delete;

    bool Started() const { return m_worker.joinable(); }
    const SRequest& Request() const { return m_request; }
    bool Matches(const std::vector<std::string>& names, const SDiffOptions& options) const;

    // Calls done once, when the run has ended: at once on the calling thread when it
    // already has (or never started), otherwise on the run's own thread.
    void WhenDone(std::function<void()> done);
    // Waits for the end of the run.
    void Wait();
    // After Wait: what ended the run by an exception (out of memory, say), or null.
    std::exception_ptr Error() const { return m_error; }

    // After Wait: what the comparison told, in order; whether a listing was built; the
    // listing and its counts.
    const std::vector<std::string>& Messages() const { return m_messages; }
    bool Succeeded() const { return m_bSucceeded; }
    CListing& Listing() { return m_listing; }
    int Differences() const { return m_nDifferences; }
    int Conflicts() const { return m_nConflicts; }

private:
    void Run();
    void Compare();

    SRequest m_request;
    std::vector<std::string> m_messages;
    bool m_bSucceeded = false;
    CListing m_listing;
    int m_nDifferences = 0;
    int m_nConflicts = 0;
    std::exception_ptr m_error;

    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_bEnded = false;
    std::function<void()> m_done;
    std::thread m_worker;
};
