// Test-only stand-in, not the bridge's peer class: the methods the JVM
// record looks up, a plain map as the bean registry (keys as Java names
// objects: "[B@1b6d3586"; a look-up of "fail:TEXT" throws with TEXT), and
// jniRegisterBSF, bound by its JNI name in the library the system property
// "korvane.library" names.
package org.velmora.bsf.engines.rexx;

import java.util.HashMap;
import org.apache.bsf.BSFEngine;

public class RexxAndJava {
    static {
        System.load(System.getProperty("korvane.library"));
    }

    public final RexxEngine engine = new RexxEngine();
    public final HashMap<String, Object> beans = new HashMap<>();

    public BSFEngine getRexxEngine() { return engine; }
    public Object convFromJNI(String type, String value) { return null; }
    public Object convFromRexx(String objectName) { return null; }
    public String javaCallBSF(String[] arguments) { return null; }
    public Object lookupBean4JNI(String beanName) {
        if (beanName.startsWith("fail:"))
            throw new IllegalStateException(beanName.substring(5));
        return beans.get(beanName);
    }
    public String makeString4Rexx(Object o) { return null; }
    public String registerBean4JNI(Object o) {
        String key = o.getClass().getName() + "@" + Integer.toHexString(System.identityHashCode(o));
        beans.put(key, o);
        return key;
    }
    public boolean unregisterBean(String beanName) { return beans.remove(beanName) != null; }

    native int jniRegisterBSF();
}
