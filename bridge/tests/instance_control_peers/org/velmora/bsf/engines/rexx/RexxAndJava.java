// Test-only stand-in, not the bridge's peer class: the native methods the
// instance-control tests call, and the methods the JVM record looks up (with
// nothing behind them). The JVM binds the natives by their JNI names in the
// bridge library, which the class loads from the path in the system property
// "korvane.library".
package org.velmora.bsf.engines.rexx;

import org.apache.bsf.BSFEngine;

public class RexxAndJava {
    static {
        System.load(System.getProperty("korvane.library"));
    }

    native int jniRegisterBSF();

    native String jniRexxCreateInterpreterInstance();

    native int jniRexxHaltInterpreterInstance(String instanceId);

    native int jniRexxTerminateInterpreterInstance(String instanceId);

    native int jniRexxSetHalt(String threadId);

    native int jniRexxDidRexxTerminate();

    native int jniRexxWaitForTermination();

    public Object convFromJNI(String type, String value) { return null; }
    public Object convFromRexx(String objectName) { return null; }
    public BSFEngine getRexxEngine() { return null; }
    public String javaCallBSF(String[] arguments) { return null; }
    public Object lookupBean4JNI(String beanName) { return null; }
    public String makeString4Rexx(Object o) { return null; }
    public String registerBean4JNI(Object o) { return null; }
    public boolean unregisterBean(String beanName) { return false; }
}
