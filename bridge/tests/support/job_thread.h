// job_thread.h - a test thread of its own that runs the jobs it is given.
//
// Attachments belong to threads, so a test that needs calls from a thread of
// a known state hands them to one of these: run() gives the thread a job and
// returns when the job is done. A class that builds on it sets the thread up
// with its first job and leaves it tidy with its last, in its destructor,
// before this one ends the thread.
#ifndef KORVANE_TESTS_JOB_THREAD_H
#define KORVANE_TESTS_JOB_THREAD_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class JobThread {
public:
    JobThread() : thread_(&JobThread::loop, this) {}
    JobThread(const JobThread &) = delete;
    JobThread &operator=(const JobThread &) = delete;
    ~JobThread()
    {
        {
            std::lock_guard<std::mutex> lk(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

    void run(std::function<void()> job)
    {
        std::unique_lock<std::mutex> lk(m_);
        job_ = std::move(job);
        cv_.notify_all();
        cv_.wait(lk, [this] { return !job_; });
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lk(m_);
        for (;;) {
            cv_.wait(lk, [this] { return job_ || stop_; });
            if (!job_)
                return;
            lk.unlock();
            job_();
            lk.lock();
            job_ = nullptr;
            cv_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::function<void()> job_;
    bool stop_ = false;
    std::thread thread_;   // last: starts once the rest is set up
};

#endif
