package org.velmora.bsf.engines.rexx;

import org.apache.bsf.BSFEngine;

/**
 * The Java end of one thread's link to the bridge library: its native
 * methods and the methods the library calls. Rexx reaches Java through
 * {@link #javaCallBSF}, which runs one command of the protocol in
 * java/PROTOCOL.md against this object's bean registry.
 */
public class RexxAndJava {
    static {
        NativeLibrary.load();
    }

    private final Protocol protocol = new Protocol();
    private final RexxEngine engine = new RexxEngine(this);

    public RexxAndJava() {
    }

    // ---- the library's native methods

    native int jniRegisterBSF();

    native int jniInitialize4Rexx();

    native String jniRexxGetTID();

    native String jniGetRexxInterpreterInstanceRoot();

    native String jniRexxCreateInterpreterInstance();

    native int jniRexxHaltInterpreterInstance(String instanceId);

    native int jniRexxTerminateInterpreterInstance(String instanceId);

    native int jniRexxSetHalt(String threadId);

    native int jniRexxDidRexxTerminate();

    native int jniRexxWaitForTermination();

    native int jniUnregisterRexxObject(String objectId);

    native Object jniRexxRunProgram(String instanceId, int invocationType, String fileName,
                                    String programData, Object[] args);

    native Object jniRexxSendMessageToRexxObject(String instanceId, String objectId, String userDataId,
                                                 String javaObject, String methodObject, String messageName,
                                                 String methodDescriptor, Object[] args, String returnTypeName);

    // ---- what the library calls

    /** Runs one protocol command; the answer is never null, a failure is thrown. */
    public String javaCallBSF(String[] a) throws Exception {
        return protocol.call(a);
    }

    public BSFEngine getRexxEngine() {
        return engine;
    }

    /** Registers o (count + 1) and answers its marked key. */
    public String makeString4Rexx(Object o) {
        return registerBean4JNI(o);
    }

    /** Registers o (count + 1) and answers its marked key. */
    public String registerBean4JNI(Object o) {
        if (o == null) {
            throw new IllegalArgumentException("cannot register null");
        }
        return BeanRegistry.OBJECT_MARKER + protocol.registry.register(o);
    }

    /** The object registered under the key (marker allowed), or null. */
    public Object lookupBean4JNI(String beanName) {
        return beanName == null ? null : protocol.registry.lookup(beanName);
    }

    /** Lowers the key's count (marker allowed); false when it is not registered. */
    public boolean unregisterBean(String beanName) {
        return beanName != null && protocol.registry.unregister(beanName);
    }

    /**
     * The string value as the type typeName names: a primitive or box name
     * converts it, "java.lang.String" keeps it, and for any other type a
     * registry key stands for its object and other text stays a string. A
     * value that does not convert throws.
     */
    public Object convFromJNI(String typeName, String value) {
        if (value == null || "java.lang.String".equals(typeName)) {
            return value;
        }
        Class<?> type = primitiveOrBox(typeName);
        if (type != null) {
            return TextValue.convert(value, type);
        }
        return protocol.resolve(value);
    }

    /** The Java object that a Rexx-side proxy's object name stands for, or null. */
    public Object convFromRexx(String objectName) {
        return protocol.lookupBean(objectName == null ? null : BeanRegistry.bare(objectName));
    }

    private static Class<?> primitiveOrBox(String name) {
        if (name == null) {
            return null;
        }
        switch (name) {
            case "int": case "java.lang.Integer": return int.class;
            case "long": case "java.lang.Long": return long.class;
            case "double": case "java.lang.Double": return double.class;
            case "float": case "java.lang.Float": return float.class;
            case "short": case "java.lang.Short": return short.class;
            case "byte": case "java.lang.Byte": return byte.class;
            case "char": case "java.lang.Character": return char.class;
            case "boolean": case "java.lang.Boolean": return boolean.class;
            default: return null;
        }
    }

    /** Declares bean under name for lookupBean (the engines' beans). */
    void declareBean(String name, Object bean) {
        protocol.declaredBeans.put(name, bean);
    }

    void undeclareBean(String name) {
        protocol.declaredBeans.remove(name);
    }
}
