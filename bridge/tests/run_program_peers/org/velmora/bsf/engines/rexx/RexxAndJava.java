// Test-only stand-in, not the bridge's peer class: one engine, the methods
// the JVM record looks up, and the native methods the run-program tests
// call, bound by their JNI names in the library the system property
// "korvane.library" names.
package org.velmora.bsf.engines.rexx;

import org.apache.bsf.BSFEngine;

public class RexxAndJava {
    static {
        System.load(System.getProperty("korvane.library"));
    }

    public final RexxEngine engine = new RexxEngine();

    public BSFEngine getRexxEngine() { return engine; }
    public Object convFromJNI(String type, String value) { return null; }
    public Object convFromRexx(String objectName) { return "bean " + objectName; }
    public String javaCallBSF(String[] arguments) { return null; }
    public Object lookupBean4JNI(String beanName) { return null; }
    public String makeString4Rexx(Object o) { return null; }
    public String registerBean4JNI(Object o) { return null; }
    public boolean unregisterBean(String beanName) { return false; }

    native int jniRegisterBSF();

    native Object jniRexxRunProgram(String instanceId, int invocationType, String fileName,
                                    String programData, Object[] args);
}
