package org.velmora.bsf.engines.rexx;

import java.util.Map;
import java.util.Objects;
import java.util.concurrent.ConcurrentHashMap;

/**
 * One Rexx interpreter instance in this Java process. Closing it ends the
 * instance; any use afterwards throws IllegalStateException.
 *
 * <pre>{@code
 * try (RexxInterpreter rexx = RexxInterpreter.create()) {
 *     Object sum = rexx.runText("sum", "use arg a, b; return a + b", 2, 3);  // "5"
 * }
 * }</pre>
 *
 * <p>Results: a Rexx string is a {@code String}; a Rexx {@code BSF} object
 * is the Java object it stands for; any other Rexx object is a
 * {@link RexxProxy}; no result and {@code .nil} are {@code null}. A Rexx
 * condition is a {@link RexxException} (code 100) whose
 * {@link RexxException#getCondition() condition} is a proxy of the Rexx
 * condition object.
 *
 * <p>Arguments: strings are Rexx strings, a {@link RexxProxy} is its Rexx
 * object, {@code null} is {@code .nil}, booleans are {@code 1} and
 * {@code 0}, other boxed primitives their text, and any other Java object
 * arrives as a Rexx {@code BSF} object for it. A Java object implementing an
 * interface for a Rexx object arrives as that Rexx object.
 *
 * <p>Texts cross in the Java VM's default charset (file.encoding).
 *
 * <p>The methods may be called from any thread, also at the same time; the
 * code runs on the calling thread and may call back into Java.
 */
public final class RexxInterpreter implements AutoCloseable {
    private static final String SUPPORT_PACKAGE = "::requires \"BSF.CLS\"";
    // The open interpreters by instance ID: a proxy sends through its own.
    private static final Map<String, RexxInterpreter> OPEN = new ConcurrentHashMap<>();

    private final RexxAndJava rajo;
    private final String instanceId;
    private volatile boolean closed;

    private RexxInterpreter(RexxAndJava rajo, String instanceId) {
        this.rajo = rajo;
        this.instanceId = instanceId;
    }

    /**
     * A new interpreter instance, with the Rexx support package BSF.CLS
     * loaded so that Rexx code can use Java (and Java objects passed in).
     * Program files are also found with the extensions .rxj, .rxo, .rxjo and
     * .jrexx.
     */
    public static RexxInterpreter create() throws RexxException {
        RexxAndJava rajo = new RexxAndJava();
        rajo.jniRegisterBSF();
        String id = rajo.createInterpreterInstance();
        RexxProxy.instanceStarted(id);
        RexxInterpreter rexx = new RexxInterpreter(rajo, id);
        OPEN.put(id, rexx);
        try {
            rexx.run(RexxAndJava.RUN_TEXT, "BSF.CLS", SUPPORT_PACKAGE, null);
        } catch (RexxException | RuntimeException e) {
            rexx.close();
            throw e;
        }
        return rexx;
    }

    /** The open interpreter of the instance ID, or null. */
    static RexxInterpreter open(String instanceId) {
        return instanceId == null ? null : OPEN.get(instanceId);
    }

    /** The RexxAndJava whose bean registry and declared beans the instance's Rexx code uses. */
    RexxAndJava rexxAndJava() {
        return rajo;
    }

    /** The ID of this instance, as RexxProxy objects name it. */
    public String getInstanceID() {
        return instanceId;
    }

    /** Runs the program file (a name that the interpreter searches for) and answers its result. */
    public Object runFile(String fileName, Object... args) throws RexxException {
        return run(RexxAndJava.RUN_FILE, Objects.requireNonNull(fileName, "fileName"), null, args);
    }

    /** Runs code as a routine called name and answers its result. */
    public Object runText(String name, String code, Object... args) throws RexxException {
        return run(RexxAndJava.RUN_TEXT, Objects.requireNonNull(name, "name"),
                   Objects.requireNonNull(code, "code"), args);
    }

    /** Loads the package file and answers the package object. */
    public RexxProxy loadPackage(String fileName) throws RexxException {
        return (RexxProxy) run(RexxAndJava.LOAD_FILE, Objects.requireNonNull(fileName, "fileName"), null, null);
    }

    /** Makes a package called name from code and answers the package object. */
    public RexxProxy loadPackageFromText(String name, String code) throws RexxException {
        return (RexxProxy) run(RexxAndJava.LOAD_TEXT, Objects.requireNonNull(name, "name"),
                               Objects.requireNonNull(code, "code"), null);
    }

    /**
     * Calls the routine routineName of a package that loadPackage answered.
     *
     * @throws RexxException when the package has no such routine, or the routine fails
     */
    public Object callRoutine(RexxProxy pkg, String routineName, Object... args) throws RexxException {
        checkOpen();
        Object routine = pkg.sendMessage("FINDROUTINE", Objects.requireNonNull(routineName, "routineName"));
        if (!(routine instanceof RexxProxy)) {
            throw new RexxException(0, "the package " + pkg + " has no routine '" + routineName + "'", null);
        }
        try (RexxProxy r = (RexxProxy) routine) {
            return r.sendMessage("CALL", args == null ? new Object[0] : args);
        }
    }

    /** Sends the message to the Rexx object, as {@link RexxProxy#sendMessage(String, Object...)}. */
    public Object sendMessage(RexxProxy target, String messageName, Object... args) throws RexxException {
        checkOpen();
        return target.sendMessage(messageName, args);
    }

    /**
     * A Java object that implements the interfaces (or extends the abstract
     * class, given first) by sending each call to the Rexx object.
     */
    public Object implement(RexxProxy target, Class<?>... types) {
        checkOpen();
        return RexxImplementations.implement(target, target.rajo(), types);
    }

    /** Asks the code running in this instance to stop (a HALT condition). */
    public void halt() {
        checkOpen();
        rajo.jniRexxHaltInterpreterInstance(instanceId);
    }

    /**
     * Ends the instance and gives back what the bridge holds for it. Proxies
     * of its objects stay usable as values but release nothing afterwards.
     * Closing again does nothing.
     */
    @Override
    public void close() {
        synchronized (this) {
            if (closed) {
                return;
            }
            closed = true;
        }
        OPEN.remove(instanceId, this);
        RexxProxy.instanceEnded(instanceId);
        rajo.jniRexxTerminateInterpreterInstance(instanceId);
    }

    public boolean isClosed() {
        return closed;
    }

    private Object run(int type, String fileName, String code, Object[] args) throws RexxException {
        checkOpen();
        return rajo.runProgram(instanceId, type, fileName, code, rajo.argsForRexx(args));
    }

    private void checkOpen() {
        if (closed) {
            throw new IllegalStateException("the Rexx interpreter instance " + instanceId + " is closed");
        }
    }

    @Override
    public String toString() {
        return "RexxInterpreter[" + instanceId + (closed ? ", closed]" : "]");
    }
}
