#include "TaskGroup.h"

#include <sched.h>
#include <system_error>

int UsableCpus() {
    static const int cpus = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
            int n = CPU_COUNT(&set);
            if (n > 0) {
                return n;
            }
        }
        unsigned n = std::thread::hardware_concurrency();
        return n > 0 ? static_cast<int>(n) : 1;
    }();
    return cpus;
}

CTaskGroup::CTaskGroup(int threads) : m_nWanted(threads > 1 ? threads : 1) {}

CTaskGroup::~CTaskGroup() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bStop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) {
        t.join();
    }
}

void CTaskGroup::StartThreads(int count) {
    const int want = (count < m_nWanted ? count : m_nWanted) - 1;
    // No job runs now, so the count of jobs stays as it is until the new thread waits.
    const std::size_t job = m_nJob;
    while (static_cast<int>(m_threads.size()) < want && !m_bNoMoreThreads) {
        try {
            m_threads.emplace_back([this, job] { WorkerLoop(job); });
        } catch (const std::system_error&) {
            m_bNoMoreThreads = true; // the threads there are, or the caller alone, do the work
        }
    }
}

void CTaskGroup::StartAll() {
    if (static_cast<int>(m_threads.size()) + 1 < m_nWanted) {
        StartThreads(m_nWanted);
    }
}

void CTaskGroup::RunErased(int count, TaskFn fn, void* task) {
    if (count <= 0) {
        return;
    }
    if (count > 1 && static_cast<int>(m_threads.size()) + 1 < m_nWanted) {
        StartThreads(count);
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_fn = fn;
        m_pTask = task;
        m_nCount = count;
        m_nNext = 0;
        m_nRunning = 0;
        m_error = nullptr;
        ++m_nJob;
    }
    if (!m_threads.empty()) {
        m_wake.notify_all();
    }
    Work();
    // Done when every task handed out has ended. A worker that has not woken by then has
    // nothing left to take, and is not waited for: on a busy machine a thread can take
    // milliseconds to be scheduled, longer than the tasks it would have run.
    std::unique_lock<std::mutex> lock(m_lock);
    m_done.wait(lock, [this] { return m_nRunning == 0; });
    m_fn = nullptr;
    m_pTask = nullptr;
    if (m_error) {
        std::exception_ptr error = m_error;
        m_error = nullptr;
        lock.unlock();
        std::rethrow_exception(error);
    }
}

void CTaskGroup::Work() {
    std::unique_lock<std::mutex> lock(m_lock);
    while (m_nNext < m_nCount) {
        const int k = m_nNext++;
        const TaskFn fn = m_fn;
        void* task = m_pTask;
        ++m_nRunning;
        lock.unlock();
        try {
            fn(task, k);
            lock.lock();
        } catch (...) {
            lock.lock();
            if (!m_error) {
                m_error = std::current_exception();
            }
            m_nNext = m_nCount; // hand out nothing more
        }
        --m_nRunning;
    }
    // Only the caller of Run waits on this, and it is in here itself until no task is
    // left to hand out: so it needs telling only when the last running task ends.
    if (m_nRunning == 0) {
        lock.unlock();
        m_done.notify_one();
    }
}

void CTaskGroup::WorkerLoop(std::size_t seen) {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [&] { return m_bStop || m_nJob != seen; });
            if (m_bStop) {
                return;
            }
            seen = m_nJob;
        }
        Work();
    }
}
