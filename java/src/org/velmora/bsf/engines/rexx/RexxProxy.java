package org.velmora.bsf.engines.rexx;

/**
 * A Rexx object that the bridge library exported to Java, named by its
 * interpreter instance and its object ID in the library's Rexx object
 * registry (and optionally a second, user-data object).
 */
public class RexxProxy {
    private final String instanceId;
    private final String objectId;
    private final String userDataId;
    private final RexxEngine engine;
    private volatile String bsfRegistryKey;

    public RexxProxy(String instanceId, String objectId, String userDataId, RexxEngine engine) {
        this.instanceId = instanceId;
        this.objectId = objectId;
        this.userDataId = userDataId;
        this.engine = engine;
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
     * A Java object implementing the named interfaces (or extending the
     * named class) whose methods are sent to this Rexx object. Not yet
     * available: Java calling Rexx objects is the next step of the bridge.
     */
    public Object newJavaOrExtendedProxyInstanceFromRexx(Object[] names) {
        throw new UnsupportedOperationException("Java objects for Rexx objects are not available yet");
    }

    @Override
    public String toString() {
        return "RexxProxy[" + instanceId + "/" + objectId + "]";
    }
}
