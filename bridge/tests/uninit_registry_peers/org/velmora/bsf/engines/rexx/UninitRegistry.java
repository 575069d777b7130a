// Test driver on the real peer classes: Java threads close proxies of Rexx
// objects whose UNINIT looks in the Rexx object registry, while other Java
// threads send messages through the registry, all released together from a
// barrier for a fixed number of rounds.  Each releaser closes two proxies in
// a row: the first close leaves its object's UNINIT due, and the second
// close's registry look-ups, made under the registry's lock, are the next
// interpreter calls on that thread.  An UNINIT run there would wait for that
// lock for ever.
package org.velmora.bsf.engines.rexx;

public final class UninitRegistry {
    private static final String SETUP =
        ".local~uninits = 0\n"
        + "return .holder~new\n"
        + "::class holder\n"
        + "::method take\n  return .tagged~new\n"
        + "::method init\n  expose n\n  n = 0\n"
        + "::method bump\n  expose n\n  n = n + 1\n  return n\n"
        + "::class tagged\n"
        + "::method uninit\n"
        // one look-up in the registry, which takes its lock
        + "  if BsfRexxProxy(.noproxy~new, 'O') == .nil then .local~uninits = .local~uninits + 1\n"
        + "::class noproxy subclass bsf\n"
        + "::method init\n"
        + "::method getRexxObjectId\n  return 'no object has this ID'\n"
        + "::requires 'BSF.CLS'\n";

    private UninitRegistry() {
    }

    static void check(boolean ok, String what) {
        if (!ok) {
            throw new AssertionError(what);
        }
    }

    static void release(RexxInterpreter rexx, RexxProxy holder) throws Exception {
        RexxProxy first = (RexxProxy) rexx.sendMessage(holder, "TAKE");
        RexxProxy second = (RexxProxy) rexx.sendMessage(holder, "TAKE");
        first.close();
        second.close();
    }

    static void send(RexxInterpreter rexx, RexxProxy holder) throws Exception {
        Object n = rexx.sendMessage(holder, "BUMP");
        check(n instanceof String && Integer.parseInt((String) n) > 0, "bump answered " + n);
    }

    /**
     * Runs `releasers` threads that close proxies and `senders` threads that
     * send, `rounds` rounds each.  Answers null when all went well, else what
     * failed; "timeout" when the threads are not done within the limit.
     */
    public static String run(int releasers, int senders, int rounds, int limitSeconds) throws Exception {
        RexxInterpreter rexx = RexxInterpreter.create();
        RexxProxy holder = (RexxProxy) rexx.runText("setup", SETUP);
        int threads = releasers + senders;
        String failed = Together.run(threads, rounds, limitSeconds,
                t -> (t < releasers ? "release-" : "send-") + t,
                (t, round) -> {
                    if (t < releasers) {
                        release(rexx, holder);
                    } else {
                        send(rexx, holder);
                    }
                });
        if (failed != null) {
            return failed;
        }
        // Every object given back has had its UNINIT, each finding nothing.
        String expected = String.valueOf(2 * releasers * rounds);
        Object uninits = rexx.runText("count", "return .local~uninits");
        holder.close();
        rexx.close();
        return expected.equals(uninits) ? null : "UNINITs run: " + uninits + ", expected " + expected;
    }
}
