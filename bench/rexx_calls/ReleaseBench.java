package org.velmora.bsf.engines.rexx;

import java.util.ArrayList;
import java.util.List;

/**
 * ReleaseBench N...: for each N, a Java program creates N Rexx objects (one
 * proxy each), drops the proxies and collects garbage until the cleaner has
 * sent every release. Prints one line per N:
 *   release N SECONDS RELEASES HELD REGISTERED
 * with the seconds from the first creation to the last release, the releases
 * sent, the proxies held beyond those before, and how many of the N objects
 * the registry still lists (0 and 0 when everything went back).  It lives in
 * the bridge's package to ask the registry about an object ID.
 */
public final class ReleaseBench {
    private static final RexxAndJava RAJO = new RexxAndJava();

    public static void main(String[] args) throws Exception {
        try (RexxInterpreter rexx = RexxInterpreter.create()) {
            RexxProxy factory = (RexxProxy) rexx.runText("factory", "return .object");
            for (String a : args) {
                run(factory, Integer.parseInt(a));
            }
        }
    }

    private static void run(RexxProxy factory, int n) throws Exception {
        settle();
        long held = RexxProxy.proxiesHeld();
        long sent = RexxProxy.releasesSent();
        List<String> ids = new ArrayList<>(n);
        long start = System.nanoTime();
        for (int i = 0; i < n; i++) {
            ids.add(((RexxProxy) factory.sendMessage("NEW")).getRexxObjectID());
        }
        long deadline = System.nanoTime() + 300_000_000_000L;
        while (RexxProxy.releasesSent() < sent + n && System.nanoTime() < deadline) {
            System.gc();
            Thread.sleep(5);
        }
        double seconds = (System.nanoTime() - start) / 1e9;
        settle();
        // unregistering an ID the registry no longer lists answers -1 and changes nothing
        int registered = 0;
        for (String id : ids) {
            if (RAJO.jniUnregisterRexxObject(id) != -1) {
                registered++;
            }
        }
        System.out.printf("release %d %.2f %d %d %d%n", n, seconds, RexxProxy.releasesSent() - sent,
                          RexxProxy.proxiesHeld() - held, registered);
    }

    /** Collects garbage until the cleaner has sent nothing more for a while. */
    private static void settle() throws Exception {
        long last = -1;
        for (int quiet = 0; quiet < 3; ) {
            System.gc();
            Thread.sleep(50);
            long now = RexxProxy.releasesSent();
            quiet = now == last ? quiet + 1 : 0;
            last = now;
        }
    }
}
