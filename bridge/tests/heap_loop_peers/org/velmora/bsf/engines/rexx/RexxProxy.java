// Test-only stand-in, not the bridge's peer class: a proxy that keeps only
// its IDs and key.
package org.velmora.bsf.engines.rexx;

public class RexxProxy {
    public final String instanceId;
    public final String objectId;
    public String bsfRegistryKey;

    public RexxProxy(String instanceId, String objectId, String userDataId, RexxEngine engine) {
        this.instanceId = instanceId;
        this.objectId = objectId;
    }

    public String getRexxObjectID() { return objectId; }
    public Object newJavaOrExtendedProxyInstanceFromRexx(Object[] arguments) { return null; }
    public void setBsfRegistryKey(String key) { bsfRegistryKey = key; }
}
