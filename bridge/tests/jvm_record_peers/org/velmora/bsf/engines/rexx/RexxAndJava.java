// Test-only stand-in, not the bridge's peer class: it has exactly the methods
// the JVM record looks up, with their signatures, and nothing behind them.
package org.velmora.bsf.engines.rexx;

import org.apache.bsf.BSFEngine;

public class RexxAndJava {
    public Object convFromJNI(String type, String value) { return null; }
    public Object convFromRexx(String objectName) { return null; }
    public BSFEngine getRexxEngine() { return null; }
    public String javaCallBSF(String[] arguments) { return null; }
    public Object lookupBean4JNI(String beanName) { return null; }
    public String makeString4Rexx(Object o) { return null; }
    public String registerBean4JNI(Object o) { return null; }
    public boolean unregisterBean(String beanName) { return false; }
}
