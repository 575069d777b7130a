package org.velmora.bsf.engines.rexx;

import java.lang.ref.Cleaner;
import java.util.Objects;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.AtomicLong;

/**
 * A Rexx object that the bridge library exported to Java, named by its
 * interpreter instance and its object ID in the library's Rexx object
 * registry (and optionally a second, user-data object).
 *
 * <p>Each proxy holds one reference in that registry for its object (and
 * one for its user data). The reference is given back exactly once: by
 * {@link #close()}, or when Java no longer reaches the proxy. A proxy of an
 * interpreter instance that has ended gives nothing back, since the end of
 * the instance released its references. {@link #proxiesHeld()} and
 * {@link #releasesSent()} show the balance.
 *
 * <p>Two proxies of the same Rexx object are equal.
 */
public class RexxProxy implements AutoCloseable {
    private static final Cleaner CLEANER = Cleaner.create();
    private static final AtomicLong HELD = new AtomicLong();
    private static final AtomicLong RELEASES = new AtomicLong();
    // Instances that have ended: their proxies' references went with them.
    private static final Set<String> ENDED = ConcurrentHashMap.newKeySet();

    private final String instanceId;
    private final String objectId;
    private final String userDataId;
    private final RexxEngine engine;
    private final Cleaner.Cleanable cleanable;
    private volatile boolean closed;
    private volatile String bsfRegistryKey;

    public RexxProxy(String instanceId, String objectId, String userDataId, RexxEngine engine) {
        this.instanceId = instanceId;
        this.objectId = objectId;
        this.userDataId = userDataId;
        this.engine = engine;
        HELD.incrementAndGet();
        this.cleanable = CLEANER.register(this, new Release(instanceId, objectId, userDataId));
    }

    /**
     * The release, run at most once by the cleaner. It holds only the IDs,
     * never the proxy, so that the proxy can become unreachable.
     */
    private static final class Release implements Runnable {
        private final String instanceId;
        private final String objectId;
        private final String userDataId;

        Release(String instanceId, String objectId, String userDataId) {
            this.instanceId = instanceId;
            this.objectId = objectId;
            this.userDataId = userDataId;
        }

        @Override
        public void run() {
            HELD.decrementAndGet();
            if (instanceId != null && ENDED.contains(instanceId)) {
                return;
            }
            unregister(objectId);
            unregister(userDataId);
        }

        private static void unregister(String id) {
            if (id == null) {
                return;
            }
            RELEASES.incrementAndGet();
            Releaser.RAJO.jniUnregisterRexxObject(id);
        }
    }

    /** The object the releases go through: any RexxAndJava will do. */
    private static final class Releaser {
        static final RexxAndJava RAJO = new RexxAndJava();
    }

    /** How many proxies exist that have not given their references back yet. */
    public static long proxiesHeld() {
        return HELD.get();
    }

    /** How many references proxies have given back to the library so far. */
    public static long releasesSent() {
        return RELEASES.get();
    }

    /** From now on proxies of this instance give nothing back. */
    static void instanceEnded(String instanceId) {
        ENDED.add(instanceId);
    }

    /** A new instance may reuse the ID of one that ended. */
    static void instanceStarted(String instanceId) {
        ENDED.remove(instanceId);
    }

    public String getRexxInterpreterInstanceID() {
        return instanceId;
    }

    public String getRexxObjectID() {
        return objectId;
    }

    /** The user-data object's ID, or null. */
    public String getRexxUserDataID() {
        return userDataId;
    }

    /** The engine the library named when it made this proxy; null without Apache BSF. */
    public RexxEngine getRexxEngine() {
        return engine;
    }

    /** The key under which the Java-side bean registry knew this proxy when it was made. */
    public String getBsfRegistryKey() {
        return bsfRegistryKey;
    }

    public void setBsfRegistryKey(String key) {
        bsfRegistryKey = key;
    }

    /**
     * Sends the message to the Rexx object and answers its result: a
     * String, the Java object a Rexx BSF object stands for, a RexxProxy for
     * any other Rexx object, or null for none or .nil. The arguments cross
     * as {@link RexxInterpreter} describes.
     *
     * @throws RexxException when the message fails in Rexx
     * @throws IllegalStateException when this proxy is closed
     */
    public Object sendMessage(String messageName, Object... args) throws RexxException {
        return send(messageName, args, null);
    }

    /**
     * As {@link #sendMessage(String, Object...)}, with a string result
     * converted to returnType (a primitive, its box, String, or any type a
     * registered Java object may have).
     *
     * @throws IllegalArgumentException when the string does not convert
     */
    @SuppressWarnings("unchecked")
    public <T> T sendMessage(Class<T> returnType, String messageName, Object... args) throws RexxException {
        return (T) send(messageName, args, returnType.getName());
    }

    Object send(String messageName, Object[] args, String returnTypeName) throws RexxException {
        return send(null, null, messageName, null, args, returnTypeName);
    }

    /** A message with call details (Java object, method object, descriptor), any of them null. */
    Object send(String javaObject, String methodObject, String messageName, String descriptor,
                Object[] args, String returnTypeName) throws RexxException {
        Objects.requireNonNull(messageName, "messageName");
        if (closed) {
            throw new IllegalStateException("the proxy " + this + " is closed");
        }
        RexxAndJava rajo = rajo();
        return rajo.sendMessageToRexxObject(instanceId, objectId, userDataId, javaObject, methodObject,
                                            messageName, descriptor, rajo.argsForRexx(args), returnTypeName);
    }

    /**
     * The RexxAndJava whose bean registry the Rexx object's code uses: that
     * of the RexxInterpreter of its instance, else the engine's (a VM that
     * Rexx started), else any.
     */
    RexxAndJava rajo() {
        RexxInterpreter owner = RexxInterpreter.open(instanceId);
        if (owner != null) {
            return owner.rexxAndJava();
        }
        return engine != null ? engine.rexxAndJava() : Releaser.RAJO;
    }

    /**
     * A Java object implementing the named interfaces (or extending the
     * named class, first among the names) whose methods are sent to this
     * Rexx object. The names are class names or keys of registered Class
     * objects.
     */
    public Object newJavaOrExtendedProxyInstanceFromRexx(Object[] names) throws ClassNotFoundException {
        return RexxImplementations.create(this, rajo(), names);
    }

    /** Gives this proxy's references back now; later calls do nothing. */
    @Override
    public void close() {
        closed = true;
        cleanable.clean();
    }

    @Override
    public boolean equals(Object o) {
        if (this == o) {
            return true;
        }
        if (!(o instanceof RexxProxy)) {
            return false;
        }
        RexxProxy other = (RexxProxy) o;
        return Objects.equals(objectId, other.objectId) && Objects.equals(instanceId, other.instanceId);
    }

    @Override
    public int hashCode() {
        return Objects.hashCode(objectId);
    }

    @Override
    public String toString() {
        return "RexxProxy[" + instanceId + "/" + objectId + "]";
    }
}
