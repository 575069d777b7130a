// Test stand-in of RexxAndJava: a bean registry the test can inspect, and a
// log of the calls the bridge made on it.
package org.velmora.bsf.engines.rexx;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

public class RexxAndJava {
    public static final Map<String, Object> beans = new HashMap<>();
    public static final List<String> calls = new ArrayList<>();
    public static String marker = "<O>";   // type marker put before every key
    public static boolean failKey;         // throw from makeString4Rexx
    public static boolean nullKey;         // makeString4Rexx answers null

    static {
        beans.put("plain", "not a proxy");
    }

    public final RexxEngine engine = new RexxEngine();

    public org.apache.bsf.BSFEngine getRexxEngine() {
        calls.add("getRexxEngine");
        return engine;
    }

    public String makeString4Rexx(Object o) {
        calls.add("makeString4Rexx");
        if (failKey)
            throw new IllegalStateException("no key");
        if (nullKey)
            return null;
        String key = "bean" + beans.size();
        beans.put(key, o);
        return marker + key;
    }

    public static String callLog() { return String.join(",", calls); }

    // The RexxProxy behind a bean; throws for beans that have none.
    public static RexxProxy proxyOf(String key) {
        Object bean = beans.get(key);
        if (bean instanceof RexxProxy.Implementation)
            return ((RexxProxy.Implementation) bean).proxy;
        if (bean instanceof RexxProxy)
            return (RexxProxy) bean;
        throw new IllegalArgumentException("'" + key + "' is no RexxProxy");
    }

    public static String objectIdOf(String key) { return proxyOf(key).objectId; }

    public static String userDataIdOf(String key) { return proxyOf(key).userDataId; }
}
