// Test-only stand-in, not the bridge's peer class: keeps what the bridge
// constructs it with, so the tests can read it back.
package org.velmora.bsf.engines.rexx;

public class RexxProxy {
    public final String instanceId;
    public final String objectId;
    public final String userDataId;
    public final RexxEngine engine;

    public RexxProxy(String instanceId, String objectId, String userDataId, RexxEngine engine) {
        this.instanceId = instanceId;
        this.objectId = objectId;
        this.userDataId = userDataId;
        this.engine = engine;
    }

    public String getRexxObjectID() { return objectId; }
    public Object newJavaOrExtendedProxyInstanceFromRexx(Object[] arguments) { return null; }
    public void setBsfRegistryKey(String key) {}
}
