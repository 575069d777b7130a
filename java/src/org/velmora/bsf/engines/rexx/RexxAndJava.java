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
    // The RexxEngine getRexxEngine answers, made on first use. Typed Object
    // so that linking this class loads no Apache BSF class: programs with
    // korvane.jar alone use it too. Guarded by this.
    private Object engine;

    public RexxAndJava() {
    }

    // ---- the library's native methods

    native int jniRegisterBSF();

    native int jniInitialize4Rexx();

    native String jniRexxGetTID();

    native String jniGetRexxInterpreterInstanceRoot();

    native String jniRexxCreateInterpreterInstance() throws RexxException;

    native int jniRexxHaltInterpreterInstance(String instanceId);

    native int jniRexxTerminateInterpreterInstance(String instanceId);

    native int jniRexxSetHalt(String threadId);

    native int jniRexxDidRexxTerminate();

    native int jniRexxWaitForTermination();

    native int jniUnregisterRexxObject(String objectId);

    native Object jniRexxRunProgram(String instanceId, int invocationType, String fileName,
                                    String programData, Object[] args) throws RexxException;

    native Object jniRexxSendMessageToRexxObject(String instanceId, String objectId, String userDataId,
                                                 String javaObject, String methodObject, String messageName,
                                                 String methodDescriptor, Object[] args, String returnTypeName)
        throws RexxException;

    // ---- what the Java API uses

    /** The invocation types of jniRexxRunProgram. */
    static final int RUN_FILE = 1;
    static final int RUN_TEXT = 2;
    static final int LOAD_FILE = 3;
    static final int LOAD_TEXT = 4;

    String createInterpreterInstance() throws RexxException {
        return jniRexxCreateInterpreterInstance();
    }

    Object runProgram(String instanceId, int type, String fileName, String code, Object[] args)
        throws RexxException {
        return jniRexxRunProgram(instanceId, type, fileName, code, args);
    }

    Object sendMessageToRexxObject(String instanceId, String objectId, String userDataId, String javaObject,
                                   String methodObject, String messageName, String descriptor, Object[] args,
                                   String returnTypeName) throws RexxException {
        return jniRexxSendMessageToRexxObject(instanceId, objectId, userDataId, javaObject, methodObject,
                                              messageName, descriptor, args, returnTypeName);
    }

    /**
     * Java arguments as the library takes them: strings, RexxProxy objects
     * and null as they are; booleans as 1 and 0; other boxed primitives as
     * their text; a Java implementation of a Rexx object as that object's
     * proxy; any other object registered here (count + 1) under its marked
     * key, which the support package turns into a BSF object that owns the
     * count. Null for null.
     */
    Object[] argsForRexx(Object[] args) {
        if (args == null) {
            return null;
        }
        Object[] out = new Object[args.length];
        for (int i = 0; i < args.length; i++) {
            out[i] = argForRexx(args[i]);
        }
        return out;
    }

    private Object argForRexx(Object a) {
        if (a == null || a instanceof String || a instanceof RexxProxy) {
            return a;
        }
        if (a instanceof Boolean) {
            return (Boolean) a ? "1" : "0";
        }
        if (Protocol.isBoxedNumber(a) || a instanceof Character) {
            return a.toString();
        }
        RexxProxy behind = RexxImplementations.proxyBehind(a);
        return behind != null ? behind : registerBean4JNI(a);
    }

    // ---- what the library calls

    /** Runs one protocol command; the answer is never null, a failure is thrown. */
    public String javaCallBSF(String[] a) throws Exception {
        return protocol.call(a);
    }

    /** The engine new RexxProxy objects name; null when Apache BSF is not on the class path. */
    public BSFEngine getRexxEngine() {
        return BSF_PRESENT ? BsfEngine.of(this) : null;
    }

    private static final boolean BSF_PRESENT = bsfPresent();

    private static boolean bsfPresent() {
        try {
            Class.forName("org.apache.bsf.util.BSFEngineImpl", false, RexxAndJava.class.getClassLoader());
            return true;
        } catch (ClassNotFoundException | LinkageError e) {
            return false;
        }
    }

    /** Linked only when Apache BSF is there: verifying it loads BSF's classes. */
    private static final class BsfEngine {
        static BSFEngine of(RexxAndJava rajo) {
            synchronized (rajo) {
                if (rajo.engine == null) {
                    rajo.engine = new RexxEngine(rajo);
                }
                return (RexxEngine) rajo.engine;
            }
        }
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
            try {
                return TextValue.convert(value, type);
            } catch (IllegalArgumentException | ArithmeticException e) {
                throw new IllegalArgumentException("the Rexx value \"" + value + "\" does not convert to "
                    + typeName, e);
            }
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

    /** How many Java objects the bean registry holds for Rexx. */
    int beansRegistered() {
        return protocol.registry.size();
    }

    /** Declares bean under name for lookupBean (the engines' beans). */
    void declareBean(String name, Object bean) {
        protocol.declaredBeans.put(name, bean);
    }

    void undeclareBean(String name) {
        protocol.declaredBeans.remove(name);
    }
}
