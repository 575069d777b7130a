// Test driver on the real peer classes: Java threads create, use and close
// interpreter instances while other Java threads send messages to Rexx
// objects of one long-lived instance and run code in it, all released
// together from a barrier for a fixed number of rounds.  The native test
// around it creates the JVM and checks the library's registries afterwards.
package org.velmora.bsf.engines.rexx;

import java.lang.reflect.Field;
import java.util.ArrayList;
import java.util.List;

public final class InstanceChurn {
    private static final String COUNTER =
        "return .Counter~new\n"
        + "::class Counter\n"
        + "::method init\n  expose n\n  n = 0\n"
        + "::method bump\n  expose n\n  n = n + 1\n  return n\n";

    private InstanceChurn() {
    }

    /** Entries in the bean registry of the interpreter's RexxAndJava. */
    static int beans(RexxInterpreter rexx) throws ReflectiveOperationException {
        Field protocol = RexxAndJava.class.getDeclaredField("protocol");
        protocol.setAccessible(true);
        return ((Protocol) protocol.get(rexx.rexxAndJava())).registry.size();
    }

    static void check(boolean ok, String what) {
        if (!ok) {
            throw new AssertionError(what);
        }
    }

    // One round of a thread that makes an instance, uses it and closes it.
    static void churn(int round) throws Exception {
        RexxInterpreter rexx = RexxInterpreter.create();
        try {
            check("42".equals(rexx.runText("sum", "use arg a, b; return a + b", 40, 2)), "sum");
            RexxProxy array = (RexxProxy) rexx.runText("array", "return .array~of(1, 2)");
            check("3".equals(String.valueOf(rexx.sendMessage(array, "APPEND", round))), "append");
            List<String> list = new ArrayList<>();
            rexx.runText("add", "use arg list; list~add('x')", list);
            check(list.size() == 1, "a Java object used from the churned instance");
        } finally {
            rexx.close();
        }
    }

    // One round of a thread that works with the long-lived instance.
    static void send(RexxInterpreter rexx, RexxProxy counter, int round) throws Exception {
        Object n = rexx.sendMessage(counter, "BUMP");
        check(n instanceof String && Integer.parseInt((String) n) > 0, "bump answered " + n);
        List<String> list = new ArrayList<>();
        Object size = rexx.runText("add", "use arg list; list~add('r'); return list~size", list);
        check("1".equals(size), "list size " + size);
        try (RexxProxy array = (RexxProxy) rexx.runText("array", "return .array~of(1, 2, 3)")) {
            check("3".equals(array.sendMessage("ITEMS")), "items");
        }
    }

    /**
     * Runs `churners` threads that churn and `senders` threads that send,
     * `rounds` rounds each.  Answers null when all went well, else what
     * failed; "timeout" when the threads are not done within the limit.
     */
    public static String run(int churners, int senders, int rounds, int limitSeconds) throws Exception {
        RexxInterpreter rexx = RexxInterpreter.create();
        RexxProxy counter = (RexxProxy) rexx.runText("counter", COUNTER);
        int beansBefore = beans(rexx);
        int threads = churners + senders;
        String failed = Together.run(threads, rounds, limitSeconds,
                t -> (t < churners ? "churn-" : "send-") + t,
                (t, round) -> {
                    if (t < churners) {
                        churn(round);
                    } else {
                        send(rexx, counter, round);
                    }
                });
        if (failed != null) {
            return failed;
        }
        Object total = rexx.sendMessage(counter, "BUMP");
        if (!String.valueOf(senders * rounds + 1).equals(total)) {
            return "the counter was bumped " + total + " times";
        }
        // The Rexx side gives the Java objects it was passed back when the
        // UNINITs of their BSF objects run, at some later call into the
        // instance.  One that ran on a thread without a Java interface (the
        // proxies' cleaner) leaves its key waiting for the next UNINIT on a
        // thread that has one: a BSF object made and dropped here.
        int beansAfter = beans(rexx);
        for (int call = 0; call < 200 && beansAfter != beansBefore; call++) {
            Thread.sleep(5);
            rexx.runText("next", "o = .bsf~new('java.lang.Object'); drop o; return 0");
            beansAfter = beans(rexx);
        }
        counter.close();
        rexx.close();
        return beansAfter == beansBefore ? null : "bean registry: " + beansBefore + " before, " + beansAfter + " after";
    }
}
