package org.velmora.bsf.engines.rexx;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.TimeUnit;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;

/** Java gives the Rexx objects back: once per proxy, and the registry balances. */
public class RexxReleaseTest {
    private static RexxInterpreter rexx;
    private static final RexxAndJava RAJO = new RexxAndJava();

    @BeforeClass
    public static void create() throws Exception {
        rexx = RexxInterpreter.create();
    }

    @AfterClass
    public static void close() {
        rexx.close();
    }

    private static RexxProxy newObject() throws Exception {
        return (RexxProxy) rexx.runText("object", "return .object~new");
    }

    @Test
    public void unregisterAnswersTheCountLeft() throws Exception {
        RexxProxy first = newObject();
        rexx.runText("again", "use arg o; return o", first);  // a second proxy: count 2
        String id = first.getRexxObjectID();
        assertEquals(1, RAJO.jniUnregisterRexxObject(id));
        assertEquals(0, RAJO.jniUnregisterRexxObject(id));
        assertEquals(-1, RAJO.jniUnregisterRexxObject(id));   // removed
        assertEquals(-1, RAJO.jniUnregisterRexxObject("no such object"));
        try {
            RAJO.jniUnregisterRexxObject(null);
            fail("a null ID is refused");
        } catch (Exception e) {
            assertTrue(e.toString(), e instanceof RexxException && e.getMessage().contains("must not be 'NULL'"));
        }
    }

    @Test
    public void closeReleasesOnceAndAnEndedInstanceGetsNothing() throws Exception {
        RexxProxy p = newObject();
        long held = RexxProxy.proxiesHeld();
        long sent = RexxProxy.releasesSent();
        p.close();
        p.close();
        assertEquals(sent + 1, RexxProxy.releasesSent());
        assertEquals(held - 1, RexxProxy.proxiesHeld());
        assertEquals(-1, RAJO.jniUnregisterRexxObject(p.getRexxObjectID()));
        try {
            p.sendMessage("STRING");
            fail("closed");
        } catch (IllegalStateException e) {
            assertTrue(e.getMessage(), e.getMessage().contains("closed"));
        }

        RexxInterpreter other = RexxInterpreter.create();
        RexxProxy orphan = (RexxProxy) other.runText("object", "return .object~new");
        other.close();
        sent = RexxProxy.releasesSent();
        orphan.close();
        assertEquals(sent, RexxProxy.releasesSent());
    }

    /** Collects garbage until the cleaner has nothing more to release for a while. */
    static void settle() throws Exception {
        long last = -1;
        for (int quiet = 0; quiet < 3; ) {
            System.gc();
            Thread.sleep(50);
            long now = RexxProxy.releasesSent();
            quiet = now == last ? quiet + 1 : 0;
            last = now;
        }
    }

    /** Drops n proxies of new Rexx objects and waits until the cleaner has released them all. */
    static void dropAndCollect(int n) throws Exception {
        RexxProxy factory = (RexxProxy) rexx.runText("factory", "return .object");  // the class makes objects
        settle();
        long held = RexxProxy.proxiesHeld();
        long sent = RexxProxy.releasesSent();
        List<String> ids = new ArrayList<>();
        for (int i = 0; i < n; i++) {
            RexxProxy p = (RexxProxy) factory.sendMessage("NEW");
            ids.add(p.getRexxObjectID());
        }
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(60);
        while (RexxProxy.releasesSent() < sent + n && System.nanoTime() < deadline) {
            System.gc();
            Thread.sleep(20);
        }
        settle();
        assertEquals(sent + n, RexxProxy.releasesSent());
        assertEquals(held, RexxProxy.proxiesHeld());
        for (String id : ids) {
            assertEquals(id, -1, RAJO.jniUnregisterRexxObject(id));
        }
        factory.close();
    }

    @Test
    public void droppedProxiesLeaveTheRegistryAsItWas() throws Exception {
        dropAndCollect(2000);
    }

    @Test
    public void rexxAndJavaCallEachOtherFromSixteenThreadsAtOnce() throws Exception {
        RexxProxy shared = (RexxProxy) rexx.runText("shared",
            "return .methods~new\n::class methods\n::method twice unguarded\n  use arg n\n  return n * 2");
        int threads = 16;
        int rounds = 40;
        CyclicBarrier start = new CyclicBarrier(threads);
        List<Throwable> failures = Collections.synchronizedList(new ArrayList<>());
        List<Thread> started = new ArrayList<>();
        long held = RexxProxy.proxiesHeld();
        for (int t = 0; t < threads; t++) {
            final int me = t;
            Thread thread = new Thread(() -> {
                try {
                    start.await(30, TimeUnit.SECONDS);
                    for (int r = 0; r < rounds; r++) {
                        String expect = Integer.toString(2 * (me * 1000 + r));
                        Object got;
                        if (me % 2 == 0) {   // Rexx code calling back into Java
                            StringBuilder sb = new StringBuilder();
                            got = rexx.runText("back", "use arg sb, n; sb~append(n * 2); return sb~toString",
                                               sb, me * 1000 + r);
                        } else {             // messages to one shared Rexx object
                            got = shared.sendMessage("TWICE", me * 1000 + r);
                        }
                        if (!expect.equals(got)) {
                            throw new AssertionError("thread " + me + " round " + r + ": " + got);
                        }
                    }
                } catch (Throwable e) {
                    failures.add(e);
                }
            });
            started.add(thread);
            thread.start();
        }
        for (Thread t : started) {
            t.join(TimeUnit.SECONDS.toMillis(120));
            assertFalse("deadlock", t.isAlive());
        }
        assertEquals(failures.toString(), 0, failures.size());
        assertEquals(held, RexxProxy.proxiesHeld());   // only strings came back
        dropAndCollect(100);                            // and releases still balance
    }
}
