#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// The CPUs this process may run on (its affinity mask, not the machine's count), at least 1.
int UsableCpus();

// A few threads that share the work of one comparison: Run hands out numbered tasks to
// them and to the calling thread, and returns when all are done. The threads are made on
// demand and live until the group goes, so that the stages of a comparison do not
// each pay for starting threads. When the system gives no thread, the caller does all the
// work itself. A task's exception (std::bad_alloc above all) stops the handing out of
// tasks and is thrown again from Run, once the others have stopped.
class CTaskGroup {
public:
    // threads counts the caller; 1 or less makes a group that never starts a thread.
    explicit CTaskGroup(int threads);
    ~CTaskGroup();
    CTaskGroup(const CTaskGroup&) = delete;
    CTaskGroup& operator=(const CTaskGroup&) = delete;

    // How many threads Run may use, the caller's among them.
    int Threads() const { return m_nWanted; }
    // Starts the threads now rather than at the first Run that wants them, for a caller
    // that knows work for them will come: a thread can take a while to be first
    // scheduled, and by then it waits ready.
    void StartAll();

    // Calls task(k) for each k in [0, count), in no particular order and on any thread.
    template <class Task> void Run(int count, Task&& task) {
        RunErased(count, &CallTask<Task>, &task);
    }

private:
    using TaskFn = void (*)(void*, int);
    template <class Task> static void CallTask(void* task, int k) {
        (*static_cast<Task*>(task))(k);
    }
    void RunErased(int count, TaskFn fn, void* task);
    // Makes threads until there are enough for count tasks, or as many as wanted.
    void StartThreads(int count);
    void WorkerLoop(std::size_t seen);
    // Takes tasks until none is left; returns with the job's lock not held.
    void Work();

    int m_nWanted;
    bool m_bNoMoreThreads = false; // the system refused one
    std::vector<std::thread> m_threads;

    std::mutex m_lock;
    std::condition_variable m_wake; // a new job, or the end
    std::condition_variable m_done; // a worker has finished its part of the job
    std::size_t m_nJob = 0;         // counts the jobs handed out
    bool m_bStop = false;
    int m_nRunning = 0; // tasks of the current job handed out and not yet ended

    TaskFn m_fn = nullptr;
    void* m_pTask = nullptr;
    int m_nCount = 0;
    int m_nNext = 0;
    std::exception_ptr m_error;
};
