// watchdog.h - ends a test process that hangs, so that a deadlock fails the
// test that caused it instead of the whole run's time limit.
#ifndef REXXHOST_TESTS_WATCHDOG_H
#define REXXHOST_TESTS_WATCHDOG_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

// Ends the process when a test hangs, so that one deadlock fails one test.
class Watchdog {
public:
    explicit Watchdog(int seconds) : thread_([this, seconds] { watch(seconds); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lk(m_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    void watch(int seconds) {
        std::unique_lock<std::mutex> lk(m_);
        if (cv_.wait_for(lk, std::chrono::seconds(seconds), [this] { return done_; })) return;
        const auto *info = testing::UnitTest::GetInstance()->current_test_info();
        std::fprintf(stderr, "HUNG: %s.%s did not finish in %d s\n", info ? info->test_suite_name() : "?",
                     info ? info->name() : "?", seconds);
        std::fflush(stderr);
        _exit(3);
    }
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

#endif
