// Test stand-in of RexxProxy: keeps what the bridge gives it, and makes a
// plain holder object when asked to implement Java types.
package org.velmora.bsf.engines.rexx;

public class RexxProxy {
    public static Object[] lastInterfaces;   // names of the last extend request
    public static boolean failExtend;        // throw from the extend request

    public final String instanceId;
    public final String objectId;
    public final String userDataId;
    public final RexxEngine engine;
    public String registryKey;

    // The object made for a proxy that implements the named types.
    public static class Implementation {
        public final RexxProxy proxy;
        Implementation(RexxProxy proxy) { this.proxy = proxy; }
    }

    public RexxProxy(String instanceId, String objectId, String userDataId, RexxEngine engine) {
        this.instanceId = instanceId;
        this.objectId = objectId;
        this.userDataId = userDataId;
        this.engine = engine;
    }

    public String getRexxObjectID() { return objectId; }

    public Object newJavaOrExtendedProxyInstanceFromRexx(Object[] names) {
        lastInterfaces = names;
        if (failExtend)
            throw new IllegalStateException("cannot extend");
        return new Implementation(this);
    }

    public void setBsfRegistryKey(String key) { registryKey = key; }
}
