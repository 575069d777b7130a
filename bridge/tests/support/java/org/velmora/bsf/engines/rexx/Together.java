// Together.java - threads that a test driver starts at once: each runs a
// fixed number of rounds, all released together from one barrier, and the
// driver waits for them under a time limit.
package org.velmora.bsf.engines.rexx;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.TimeUnit;

final class Together {
    /** One thread's work in a round. */
    interface Round {
        void run(int thread, int round) throws Exception;
    }

    private Together() {
    }

    /**
     * Runs `threads` daemon threads named by `name`, `rounds` rounds of
     * `work` each.  Answers null when every round went well, else the
     * failures' texts, or "timeout: NAME still running" when a thread is not
     * done within `limitSeconds` (it is left running).
     */
    static String run(int threads, int rounds, int limitSeconds, java.util.function.IntFunction<String> name, Round work)
            throws InterruptedException {
        CyclicBarrier start = new CyclicBarrier(threads);
        List<Throwable> failures = Collections.synchronizedList(new ArrayList<>());
        List<Thread> pool = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            final int index = t;
            Thread thread = new Thread(() -> {
                try {
                    start.await();
                    for (int round = 0; round < rounds; round++) {
                        work.run(index, round);
                    }
                } catch (Throwable e) {
                    failures.add(e);
                }
            }, name.apply(t));
            thread.setDaemon(true);
            pool.add(thread);
            thread.start();
        }
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(limitSeconds);
        for (Thread thread : pool) {
            thread.join(Math.max(1, TimeUnit.NANOSECONDS.toMillis(deadline - System.nanoTime())));
            if (thread.isAlive()) {
                return "timeout: " + thread.getName() + " still running";
            }
        }
        if (failures.isEmpty()) {
            return null;
        }
        StringBuilder text = new StringBuilder();
        for (Throwable e : failures) {
            text.append(e).append('\n');
        }
        return text.toString();
    }
}
