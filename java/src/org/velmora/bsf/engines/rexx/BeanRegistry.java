package org.velmora.bsf.engines.rexx;

import java.util.IdentityHashMap;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import java.util.function.ToIntFunction;

/**
 * The Java objects Rexx holds, each under one unique key while it is
 * registered. The key is the bare name {@code <class name>@<hex identity
 * hash>}, with {@code #n} appended when another live object holds that text
 * already. Registering an object again raises its count; unregistering
 * lowers it and drops the entry at 0. Every method is thread-safe: one lock
 * guards the changes to both maps, and no foreign code runs under it. Look-ups,
 * which every call with an object argument makes, read the key map without
 * the lock, so that threads calling Java at once do not queue for it.
 */
final class BeanRegistry {
    /** The marker of an object key in the protocol's texts. */
    static final String OBJECT_MARKER = "<O>";

    private static final class Entry {
        final String key;
        final Object bean;
        long count;

        Entry(String key, Object bean) {
            this.key = key;
            this.bean = bean;
        }
    }

    private final Map<String, Entry> byKey = new ConcurrentHashMap<>();
    private final Map<Object, Entry> byBean = new IdentityHashMap<>();
    private final ToIntFunction<Object> identity;

    BeanRegistry() {
        this(System::identityHashCode);
    }

    /** A registry whose keys use identity in place of the identity hash (tests force collisions). */
    BeanRegistry(ToIntFunction<Object> identity) {
        this.identity = identity;
    }

    /** The key without a leading object marker. */
    static String bare(String key) {
        return key.startsWith(OBJECT_MARKER) ? key.substring(OBJECT_MARKER.length()) : key;
    }

    /** Registers bean (count + 1) and answers its bare key. */
    String register(Object bean) {
        synchronized (this) {
            // Most objects come again while registered: no key to build.
            Entry known = byBean.get(bean);
            if (known != null) {
                known.count++;
                return known.key;
            }
        }
        // Built outside the lock; only the maps need it.
        String base = bean.getClass().getName() + "@" + Integer.toHexString(identity.applyAsInt(bean));
        synchronized (this) {
            Entry entry = byBean.get(bean);
            if (entry == null) {
                String key = base;
                for (int n = 1; byKey.containsKey(key); n++) {
                    key = base + "#" + n;
                }
                entry = new Entry(key, bean);
                byKey.put(key, entry);
                byBean.put(bean, entry);
            }
            entry.count++;
            return entry.key;
        }
    }

    /** The object registered under key (marker allowed), or null. */
    Object lookup(String key) {
        Entry entry = byKey.get(bare(key));
        return entry == null ? null : entry.bean;
    }

    boolean contains(String key) {
        return byKey.containsKey(bare(key));
    }

    /** Lowers the count of key (marker allowed); false when it is not registered. */
    synchronized boolean unregister(String key) {
        Entry entry = byKey.get(bare(key));
        if (entry == null) {
            return false;
        }
        if (--entry.count == 0) {
            byKey.remove(entry.key);
            byBean.remove(entry.bean);
        }
        return true;
    }

    /** The count of key, 0 when it is not registered. */
    synchronized long count(String key) {
        Entry entry = byKey.get(bare(key));
        return entry == null ? 0 : entry.count;
    }

    synchronized int size() {
        return byKey.size();
    }
}
