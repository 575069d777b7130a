// Test-only stand-in, not the bridge's peer class: one engine, conversions
// that show they were called, and the native release method, bound by its
// JNI name in the library the system property "korvane.library" names.
package org.velmora.bsf.engines.rexx;

import org.apache.bsf.BSFEngine;

public class RexxAndJava {
    static {
        System.load(System.getProperty("korvane.library"));
    }

    public final RexxEngine engine = new RexxEngine();

    public BSFEngine getRexxEngine() { return engine; }

    // "int" gives an Integer; any other type is refused.
    public Object convFromJNI(String type, String value) {
        if (type.equals("int"))
            return Integer.valueOf(value);
        throw new IllegalArgumentException("no conversion to " + type);
    }

    // The bean named "missing" is not registered: that throws.
    public Object convFromRexx(String objectName) {
        if (objectName.equals("missing"))
            throw new IllegalStateException("no bean " + objectName);
        return "bean " + objectName;
    }

    public String javaCallBSF(String[] arguments) { return null; }
    public Object lookupBean4JNI(String beanName) { return null; }
    public String makeString4Rexx(Object o) { return null; }
    public String registerBean4JNI(Object o) { return null; }
    public boolean unregisterBean(String beanName) { return false; }

    public native int jniUnregisterRexxObject(String objectID);
}
