// Test-only stand-in, not the bridge's peer class: every method the JVM
// record looks up, a bean registry that forgets what the bridge releases,
// and javaCallBSF answering "length" with the length of its second
// argument once it has checked that the third is a registered proxy's key.
package org.velmora.bsf.engines.rexx;

import java.util.HashMap;
import org.apache.bsf.BSFEngine;

public class RexxAndJava {
    static {
        System.load(System.getProperty("korvane.library"));
    }

    public final RexxEngine engine = new RexxEngine();
    public final HashMap<String, Object> beans = new HashMap<>();
    private int keys;

    public BSFEngine getRexxEngine() { return engine; }
    public Object convFromJNI(String type, String value) { return null; }
    public Object convFromRexx(String objectName) { return null; }
    public Object lookupBean4JNI(String beanName) { return beans.get(beanName); }
    public boolean unregisterBean(String beanName) { return beans.remove(beanName) != null; }

    public String registerBean4JNI(Object o) {
        String key = "bean" + (++keys);
        beans.put(key, o);
        return key;
    }

    public String makeString4Rexx(Object o) { return registerBean4JNI(o); }

    public String javaCallBSF(String[] arguments) {
        if (arguments.length != 3 || !"length".equals(arguments[0]))
            throw new IllegalArgumentException("expected length, text, object");
        if (!(beans.get(arguments[2]) instanceof RexxProxy))
            throw new IllegalArgumentException("no proxy under " + arguments[2]);
        return String.valueOf(arguments[1].length());
    }

    native int jniRegisterBSF();
    native int jniInitialize4Rexx();
    native String jniRexxCreateInterpreterInstance();
    native Object jniRexxRunProgram(String instanceId, int invocationType, String fileName,
                                    String programData, Object[] args);
}
