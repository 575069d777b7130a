package org.velmora.bsf.engines.rexx;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertSame;
import static org.junit.Assert.assertTrue;

import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import org.junit.Test;

public class BeanRegistryTest {
    @Test
    public void keysNameClassAndIdentityAndStayUniqueWhenHashesCollide() {
        BeanRegistry r = new BeanRegistry(o -> 0x2a);
        Object first = new Object();
        Object second = new Object();
        byte[] bytes = new byte[1];
        assertEquals("java.lang.Object@2a", r.register(first));
        assertEquals("java.lang.Object@2a#1", r.register(second));
        assertEquals("[B@2a", r.register(bytes));
        assertEquals("java.lang.Object@2a", r.register(first));
        assertSame(second, r.lookup("<O>java.lang.Object@2a#1"));
        // Dropping the first frees its text for a third object, never for the second.
        assertTrue(r.unregister("java.lang.Object@2a"));
        assertTrue(r.unregister("java.lang.Object@2a"));
        assertNull(r.lookup("java.lang.Object@2a"));
        Object third = new Object();
        assertEquals("java.lang.Object@2a", r.register(third));
        assertEquals("java.lang.Object@2a#1", r.register(second));
        assertEquals(2, r.count("java.lang.Object@2a#1"));
        assertFalse(r.unregister("no such key"));
    }

    @Test
    public void theRealKeyFormat() {
        BeanRegistry r = new BeanRegistry();
        String[] strings = new String[0];
        assertEquals("[Ljava.lang.String;@" + Integer.toHexString(System.identityHashCode(strings)),
            r.register(strings));
    }

    /**
     * Eight threads at once, released together, each for a fixed number of
     * rounds: all register the same shared objects and objects of their own,
     * look them up and unregister them again. Every thread sees one key per
     * shared object and its own objects under keys no other object holds;
     * at the end the registry is empty.
     */
    @Test(timeout = 60000)
    public void eightThreadsRegisterAndUnregisterAtOnce() throws Exception {
        final int threads = 8;
        final int rounds = 2000;
        BeanRegistry r = new BeanRegistry(o -> System.identityHashCode(o) & 0x7);  // many collisions
        Object[] shared = new Object[16];
        for (int i = 0; i < shared.length; i++) {
            shared[i] = new Object();
        }
        ConcurrentHashMap<String, Object> ownKeys = new ConcurrentHashMap<>();
        CyclicBarrier start = new CyclicBarrier(threads);
        ExecutorService pool = Executors.newFixedThreadPool(threads);
        List<Future<String>> results = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            results.add(pool.submit(() -> {
                start.await(10, TimeUnit.SECONDS);
                for (int round = 0; round < rounds; round++) {
                    String[] keys = new String[shared.length];
                    for (int i = 0; i < shared.length; i++) {
                        keys[i] = r.register(shared[i]);
                        if (r.lookup(keys[i]) != shared[i]) {
                            return "shared object " + i + " not under its key " + keys[i];
                        }
                    }
                    Object own = new Object();
                    String key = r.register(own);
                    Object before = ownKeys.putIfAbsent(key, own);
                    if (before != null && before != own) {
                        return "key " + key + " given to two live objects";
                    }
                    if (r.lookup("<O>" + key) != own) {
                        return "own object not under " + key;
                    }
                    ownKeys.remove(key, own);
                    if (!r.unregister(key)) {
                        return "own key " + key + " vanished";
                    }
                    for (String k : keys) {
                        if (!r.unregister(k)) {
                            return "shared key " + k + " vanished";
                        }
                    }
                }
                return "ok";
            }));
        }
        pool.shutdown();
        Set<String> outcomes = new HashSet<>();
        for (Future<String> f : results) {
            outcomes.add(f.get(60, TimeUnit.SECONDS));
        }
        assertEquals(Set.of("ok"), outcomes);
        assertEquals(0, r.size());
    }
}
