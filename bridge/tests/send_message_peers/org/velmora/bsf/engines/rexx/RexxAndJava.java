// Test-only stand-in, not the bridge's peer class: the calling rajo of the
// message tests, with the conversions the bridge makes of Rexx results.  The
// tests call the native method straight from C++, so nothing loads the
// library here.
package org.velmora.bsf.engines.rexx;

import org.apache.bsf.BSFEngine;

public class RexxAndJava {
    public final RexxEngine engine = new RexxEngine();

    public BSFEngine getRexxEngine() { return engine; }

    // "int" gives an Integer; any other type is refused.
    public Object convFromJNI(String type, String value) {
        if (type.equals("int"))
            return Integer.valueOf(value);
        throw new IllegalArgumentException("no conversion to " + type);
    }

    public Object convFromRexx(String objectName) { return "bean " + objectName; }

    public String javaCallBSF(String[] arguments) { return null; }
    public Object lookupBean4JNI(String beanName) { return null; }
    public String makeString4Rexx(Object o) { return null; }
    public String registerBean4JNI(Object o) { return null; }
    public boolean unregisterBean(String beanName) { return false; }
}
