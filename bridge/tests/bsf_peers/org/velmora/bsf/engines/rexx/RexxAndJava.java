// Test-only stand-in, not the bridge's peer class: records what javaCallBSF,
// makeString4Rexx and unregisterBean receive, answers `result` or throws
// `failWith`, so the BSF tests can read both sides back.  `failIn` names a
// step (a method of this class or of RexxProxy, "RexxProxy" for its
// constructor) whose call number `failAt` throws.
package org.velmora.bsf.engines.rexx;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

import org.apache.bsf.BSFEngine;

public class RexxAndJava {
    static {
        System.load(System.getProperty("korvane.library"));
    }

    public final RexxEngine engine = new RexxEngine(this);
    public String[] lastCommand;
    public String result;
    public String failWith;        // non-null: javaCallBSF throws with it
    public boolean markKeys;       // makeString4Rexx answers "<o>" + key
    public final Map<String, Object> beans = new LinkedHashMap<>();
    public final List<String> unregistered = new ArrayList<>();
    public final List<Object> made = new ArrayList<>();
    public String failIn;
    public int failAt;
    private final Map<String, Integer> calls = new LinkedHashMap<>();

    void step(String name) {
        int n = calls.merge(name, 1, Integer::sum);
        if (name.equals(failIn) && n == failAt)
            throw new IllegalStateException(name + " failed");
    }

    public BSFEngine getRexxEngine() {
        step("getRexxEngine");
        return engine;
    }
    public Object convFromJNI(String type, String value) { return null; }
    public Object convFromRexx(String objectName) { return null; }
    public Object lookupBean4JNI(String beanName) { return beans.get(beanName); }
    public String registerBean4JNI(Object o) { return null; }

    public String javaCallBSF(String[] arguments) {
        lastCommand = arguments;
        step("javaCallBSF");
        if (failWith != null)
            throw new IllegalStateException(failWith);
        return result;
    }

    public String makeString4Rexx(Object o) {
        step("makeString4Rexx");
        String key = "key" + (made.size() + 1);
        made.add(o);
        beans.put(key, o);
        return markKeys ? "<o>" + key : key;
    }

    public boolean unregisterBean(String beanName) {
        unregistered.add(beanName);
        step("unregisterBean");
        return beans.remove(beanName) != null;
    }

    // Forgets every call, so the next case starts as the first did.
    public void reset() {
        lastCommand = null;
        failIn = null;
        failAt = 0;
        calls.clear();
        beans.clear();
        unregistered.clear();
        made.clear();
    }

    // The last command: elements as [text] (zero bytes as \0) or null.
    public String describeCommand() {
        StringBuilder b = new StringBuilder();
        for (String s : lastCommand) {
            if (b.length() > 0)
                b.append(' ');
            b.append(s == null ? "null" : "[" + s.replace("\0", "\\0") + "]");
        }
        return lastCommand.length + ":" + b;
    }

    // The proxies made, the keys released and the beans left.
    public String describeExports() {
        return made + " released " + unregistered + " left " + beans.keySet();
    }

    native int jniRegisterBSF();
}
