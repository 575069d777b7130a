// Test-only stand-in, not the bridge's peer class: keeps what the bridge
// constructs it with and the registry key it is given.
package org.velmora.bsf.engines.rexx;

public class RexxProxy {
    public final String instanceId;
    public final String objectId;
    public final String userDataId;
    public final RexxEngine engine;
    public String bsfRegistryKey;

    public RexxProxy(String instanceId, String objectId, String userDataId, RexxEngine engine) {
        this.instanceId = instanceId;
        this.objectId = objectId;
        this.userDataId = userDataId;
        this.engine = engine;
        if (engine != null)
            engine.owner.step("RexxProxy");
    }

    public String getRexxObjectID() { return objectId; }
    public Object newJavaOrExtendedProxyInstanceFromRexx(Object[] arguments) { return null; }
    public void setBsfRegistryKey(String key) {
        if (engine != null)
            engine.owner.step("setBsfRegistryKey");
        bsfRegistryKey = key;
    }

    public String toString() {
        return instanceId + "/" + objectId + "/" + userDataId + "/" + (engine != null) + "/" + bsfRegistryKey;
    }
}
