// overlap.h - running test threads that really overlap.
//
// runTogether starts `threads` threads that wait at one barrier, then each
// runs `rounds` rounds of the body at once with the others.  A run that has
// not ended after `limit` fails the test and ends the process, as a hang
// would otherwise only end at the launcher's timeout with no word of where.
#ifndef KORVANE_TESTS_OVERLAP_H
#define KORVANE_TESTS_OVERLAP_H

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// body(thread index, round)
inline void runTogether(int threads, int rounds, const std::function<void(int, int)> &body,
                        std::chrono::seconds limit = std::chrono::seconds(60))
{
    pthread_barrier_t start;
    pthread_barrier_init(&start, NULL, (unsigned)threads);
    std::mutex m;
    std::condition_variable cv;
    int finished = 0;

    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++)
        pool.emplace_back([&, t] {
            pthread_barrier_wait(&start);
            for (int round = 0; round < rounds; round++)
                body(t, round);
            std::lock_guard<std::mutex> lk(m);
            finished++;
            cv.notify_all();
        });
    {
        std::unique_lock<std::mutex> lk(m);
        if (!cv.wait_for(lk, limit, [&] { return finished == threads; })) {
            fprintf(stderr, "runTogether: %d of %d threads still running after %llds\n",
                    threads - finished, threads, (long long)limit.count());
            fflush(stderr);
            _Exit(124);
        }
    }
    for (std::thread &t : pool)
        t.join();
    pthread_barrier_destroy(&start);
}

#endif
