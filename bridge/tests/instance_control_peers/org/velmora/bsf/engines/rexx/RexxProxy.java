// Test-only stand-in, not the bridge's peer class: the constructor and
// methods the JVM record looks up, with their signatures.
package org.velmora.bsf.engines.rexx;

public class RexxProxy {
    public RexxProxy(String instanceId, String objectId, String userDataId, RexxEngine engine) {}
    public String getRexxObjectID() { return null; }
    public Object newJavaOrExtendedProxyInstanceFromRexx(Object[] arguments) { return null; }
    public void setBsfRegistryKey(String key) {}
}
