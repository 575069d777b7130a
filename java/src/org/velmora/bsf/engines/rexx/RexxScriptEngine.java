package org.velmora.bsf.engines.rexx;

import java.io.IOException;
import java.io.Reader;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.lang.reflect.Proxy;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.Objects;
import java.util.Set;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.regex.Pattern;
import javax.script.AbstractScriptEngine;
import javax.script.Bindings;
import javax.script.Compilable;
import javax.script.CompiledScript;
import javax.script.Invocable;
import javax.script.ScriptContext;
import javax.script.ScriptEngine;
import javax.script.ScriptEngineFactory;
import javax.script.ScriptException;
import javax.script.SimpleBindings;

/**
 * The javax.script engine for Rexx: one Rexx interpreter instance, created
 * on first use and ended by {@link #close()}.
 *
 * <p>Each script runs as a Rexx routine named by the context's
 * {@code ScriptEngine.FILENAME} (else "script") with the context's
 * {@code ScriptEngine.ARGV} as its arguments, and answers its result: a
 * String, the Java object of a Rexx BSF object, a RexxProxy for another Rexx
 * object, or null. Bindings of the engine and global scopes whose names are
 * Rexx symbols (letters, digits, _ ! ?, not starting with a digit) are the
 * script's variables of the upper-cased name, the engine scope first; when
 * the script ends, each of its variables goes back to the scope and key that
 * gave it, any other into the engine scope under its Rexx (upper-case) name.
 * SAY, LINEIN and PULL use the context's writer and reader, error reports its
 * error writer, taken anew at every entry.
 */
public class RexxScriptEngine extends AbstractScriptEngine implements Invocable, Compilable, AutoCloseable {
    static final String DEFAULT_NAME = "script";

    private static final Pattern SYMBOL = Pattern.compile("[A-Za-z_!?][A-Za-z0-9_!?]*");

    // The routine of a script's text; a syntax error is raised here.
    private static final String COMPILE = "use arg name, code\nreturn .routine~new(name, code)";

    // The names of the routines of a routine's package, blank-separated.
    private static final String ROUTINE_NAMES =
        "use arg r; s = ''; do n over r~package~routines~allIndexes; s = s n; end; return s";

    // Runs a routine, or sends a message, with the context's streams. The
    // arguments after the fixed five are the bindings' count, their names
    // and values, then the routine's own arguments. The answer is an array:
    // 1 if there is a result (else 0), the result (else .nil), then the
    // variables' names and values when bindings were given.
    private static final String ENTER = String.join("\n",
        "use arg target, message, out, err, count",
        ".local~output = out; .local~input = out; .local~error = err",
        "vars = .nil",
        "if count >= 0 then do",
        "  vars = .directory~new",
        "  do i = 0 to count - 1; vars[arg(6 + 2 * i)] = arg(7 + 2 * i); end",
        "end",
        "a = .array~new",
        "do i = 6 + 2 * max(count, 0) to arg(); a[a~items + 1] = arg(i); end",
        "if message \\== .nil then target~sendWith(message, a)",
        "else if vars == .nil then target~callWith(a)",
        "else target~runWith(a, vars)",
        "answer = .array~of(0, .nil)",
        "if symbol('RESULT') == 'VAR' then do; answer[1] = 1; answer[2] = result; end",
        "if vars \\== .nil then do name over vars~allIndexes",
        "  answer[answer~items + 1] = name; answer[answer~items + 1] = vars[name]",
        "end",
        "return answer");

    private final RexxScriptEngineFactory factory;
    private final List<Package> packages = new CopyOnWriteArrayList<>();
    private RexxInterpreter rexx;
    private boolean closed;

    RexxScriptEngine(RexxScriptEngineFactory factory) {
        this.factory = factory;
    }

    @Override
    public ScriptEngineFactory getFactory() {
        return factory;
    }

    @Override
    public Bindings createBindings() {
        return new SimpleBindings();
    }

    @Override
    public Object eval(String script, ScriptContext context) throws ScriptException {
        return compile(Objects.requireNonNull(script, "script"), context).eval(context);
    }

    @Override
    public Object eval(Reader reader, ScriptContext context) throws ScriptException {
        return eval(read(reader), context);
    }

    @Override
    public CompiledScript compile(String script) throws ScriptException {
        return compile(Objects.requireNonNull(script, "script"), getContext());
    }

    @Override
    public CompiledScript compile(Reader reader) throws ScriptException {
        return compile(read(reader));
    }

    private RexxCompiledScript compile(String script, ScriptContext context) throws ScriptException {
        String name = fileName(context);
        RexxInterpreter r = interpreter();
        RexxProxy routine;
        try {
            routine = (RexxProxy) r.runText("compile", COMPILE, name, script);
        } catch (RexxException e) {
            throw RexxScriptErrors.toScriptException(e, name, script);
        }
        if (script.toLowerCase(Locale.ROOT).contains("::routine")) {
            try {
                remember(r, routine, script);
            } catch (RexxException e) {
                throw RexxScriptErrors.toScriptException(e, name, script);
            }
        }
        return new RexxCompiledScript(this, routine, name, script);
    }

    /**
     * Keeps the package of a script with routines for invokeFunction, newest
     * first; a package kept before whose routines the new one all defines
     * again is dropped, so evaluating one script again and again keeps one.
     */
    private synchronized void remember(RexxInterpreter r, RexxProxy routine, String source) throws RexxException {
        String names = (String) r.runText("routines", ROUTINE_NAMES, routine);
        if (names == null || names.isBlank()) {
            return;
        }
        Package pkg = new Package((RexxProxy) routine.sendMessage("PACKAGE"),
                                  Set.of(names.trim().split(" +")), source);
        for (Package old : packages) {
            if (pkg.routines.containsAll(old.routines)) {
                packages.remove(old);
                old.proxy.close();
            }
        }
        packages.add(0, pkg);
    }

    /** How many packages invokeFunction looks in. */
    int packagesKept() {
        return packages.size();
    }

    private static final class Package {
        final RexxProxy proxy;
        final Set<String> routines;
        final String source;

        Package(RexxProxy proxy, Set<String> routines, String source) {
            this.proxy = proxy;
            this.routines = routines;
            this.source = source;
        }
    }

    /** A routine invokeFunction found, with the source of its package. */
    private static final class Routine {
        final RexxProxy proxy;
        final String source;

        Routine(RexxProxy proxy, String source) {
            this.proxy = proxy;
            this.source = source;
        }
    }

    /** Runs a compiled script's routine in the context, bindings in and out. */
    Object run(RexxProxy routine, String name, String source, ScriptContext context) throws ScriptException {
        List<Bindings> scopes = new ArrayList<>();
        for (int scope : new int[] {ScriptContext.ENGINE_SCOPE, ScriptContext.GLOBAL_SCOPE}) {
            Bindings b = context.getBindings(scope);
            if (b != null) {
                scopes.add(b);
            }
        }
        List<Object> in = new ArrayList<>();
        List<String> seen = new ArrayList<>();
        for (Bindings b : scopes) {
            for (String key : b.keySet()) {
                String var = variableName(key);
                if (var != null && !seen.contains(var)) {
                    seen.add(var);
                    in.add(var);
                    in.add(b.get(key));
                }
            }
        }
        Object[] answer = enter(routine, null, context, in, argv(context), name, source);
        for (int i = 2; i + 1 < answer.length; i += 2) {
            store(scopes, (String) answer[i], answer[i + 1]);
        }
        return answer[1];
    }

    /** A variable back to the scope and key that had it, else into the first (engine) scope. */
    private static void store(List<Bindings> scopes, String var, Object value) {
        for (Bindings b : scopes) {
            for (String key : b.keySet()) {
                if (var.equals(variableName(key))) {
                    b.put(key, value);
                    return;
                }
            }
        }
        if (!scopes.isEmpty()) {
            scopes.get(0).put(var, value);
        }
    }

    /** The Rexx variable a binding's key stands for, or null if the key is not a Rexx symbol. */
    static String variableName(String key) {
        return key != null && SYMBOL.matcher(key).matches() ? key.toUpperCase(Locale.ROOT) : null;
    }

    /**
     * Enters Rexx through ENTER: target~callWith, ~runWith (bindings not
     * null) or ~sendWith(message). Answers {has result, result, name, value, ...}.
     * A failure names the routines and methods of source (null: unknown) in its frames.
     */
    private Object[] enter(RexxProxy target, String message, ScriptContext context, List<Object> bindings,
                           Object[] args, String name, String source) throws ScriptException {
        List<Object> all = new ArrayList<>();
        all.add(target);
        all.add(message);
        all.add(new ContextStreams(context.getWriter(), context.getReader()));
        all.add(new ContextStreams(context.getErrorWriter(), null));
        all.add(bindings == null ? "-1" : Integer.toString(bindings.size() / 2));
        if (bindings != null) {
            all.addAll(bindings);
        }
        all.addAll(Arrays.asList(args));
        try (RexxProxy answer = (RexxProxy) interpreter().runText("enter", ENTER, all.toArray())) {
            int items = Integer.parseInt((String) answer.sendMessage("ITEMS"));
            Object[] out = new Object[Math.max(items, 2)];
            for (int i = 0; i < items; i++) {
                out[i] = answer.sendMessage("AT", Integer.toString(i + 1));
            }
            return out;
        } catch (RexxException e) {
            throw RexxScriptErrors.toScriptException(e, name, source);
        }
    }

    // ---- Invocable

    /**
     * Calls a ::routine of code evaluated before (the latest definition of
     * the name) with the default context's streams.
     */
    @Override
    public Object invokeFunction(String name, Object... args) throws ScriptException, NoSuchMethodException {
        Objects.requireNonNull(name, "name");
        Routine routine = findRoutine(name);
        if (routine == null) {
            throw new NoSuchMethodException("no Rexx routine " + name + " in the code this engine evaluated");
        }
        try (RexxProxy proxy = routine.proxy) {
            return enter(proxy, null, getContext(), null, args == null ? new Object[0] : args, name,
                         routine.source)[1];
        }
    }

    /** Sends the message to a Rexx object of this engine, with the default context's streams. */
    @Override
    public Object invokeMethod(Object thiz, String name, Object... args) throws ScriptException, NoSuchMethodException {
        RexxProxy target = ownProxy(thiz);
        Objects.requireNonNull(name, "name");
        return enter(target, name, getContext(), null, args == null ? new Object[0] : args, name, null)[1];
    }

    /**
     * The interface implemented by the ::routines of evaluated code, one per
     * abstract method; null if one is missing.
     */
    @Override
    public <T> T getInterface(Class<T> type) {
        checkInterface(type);
        try {
            for (Method m : type.getMethods()) {
                if (Modifier.isAbstract(m.getModifiers()) && !isObjectMethod(m)) {
                    if (!hasRoutine(m.getName())) {
                        return null;
                    }
                }
            }
        } catch (ScriptException e) {
            throw new IllegalStateException(e.getMessage(), e);
        }
        return type.cast(Proxy.newProxyInstance(type.getClassLoader(), new Class<?>[] {type},
            (proxy, method, args) -> {
                if (method.getDeclaringClass() == Object.class) {
                    return objectMethod(proxy, method, args);
                }
                if (method.isDefault() && !hasRoutine(method.getName())) {
                    return RexxImplementations.DefaultMethods.invoke(proxy, method, args);
                }
                return returned(invokeFunction(method.getName(), args), method.getReturnType());
            }));
    }

    /** The Rexx object of this engine as the interface; null if it lacks one of its abstract methods. */
    @Override
    public <T> T getInterface(Object thiz, Class<T> type) {
        RexxProxy target = ownProxy(thiz);
        checkInterface(type);
        try {
            for (Method m : type.getMethods()) {
                if (Modifier.isAbstract(m.getModifiers()) && !isObjectMethod(m)
                    && !"1".equals(target.sendMessage("HASMETHOD", m.getName()))) {
                    return null;
                }
            }
        } catch (RexxException e) {
            throw new IllegalStateException(e.getMessage(), e);
        }
        return type.cast(interpreter().implement(target, type));
    }

    // ---- closing

    /** Ends the engine's interpreter instance; any use afterwards is an IllegalStateException. */
    @Override
    public synchronized void close() {
        closed = true;
        packages.clear();
        if (rexx != null) {
            rexx.close();
        }
    }

    synchronized RexxInterpreter interpreter() {
        if (closed) {
            throw new IllegalStateException("this Rexx script engine is closed");
        }
        if (rexx == null) {
            try {
                rexx = RexxInterpreter.create();
            } catch (RexxException e) {
                throw new IllegalStateException("cannot create a Rexx interpreter instance: " + e.getMessage(), e);
            }
        }
        return rexx;
    }

    // ---- helpers

    /** The routine of the newest kept package that has it, or null. */
    private Routine findRoutine(String name) throws ScriptException {
        interpreter();
        for (Package pkg : packages) {
            try {
                Object r = pkg.proxy.sendMessage("FINDROUTINE", name);
                if (r instanceof RexxProxy) {
                    return new Routine((RexxProxy) r, pkg.source);
                }
            } catch (RexxException e) {
                throw RexxScriptErrors.toScriptException(e, name, null);
            }
        }
        return null;
    }

    private boolean hasRoutine(String name) throws ScriptException {
        Routine routine = findRoutine(name);
        if (routine == null) {
            return false;
        }
        routine.proxy.close();
        return true;
    }

    private RexxProxy ownProxy(Object thiz) {
        RexxInterpreter r = interpreter();
        if (!(thiz instanceof RexxProxy)
            || !r.getInstanceID().equals(((RexxProxy) thiz).getRexxInterpreterInstanceID())) {
            throw new IllegalArgumentException("not a Rexx object of this engine: " + thiz);
        }
        return (RexxProxy) thiz;
    }

    private static void checkInterface(Class<?> type) {
        if (type == null || !type.isInterface()) {
            throw new IllegalArgumentException("not an interface: " + type);
        }
    }

    private static boolean isObjectMethod(Method m) {
        try {
            Object.class.getMethod(m.getName(), m.getParameterTypes());
            return true;
        } catch (NoSuchMethodException e) {
            return false;
        }
    }

    private static Object objectMethod(Object proxy, Method method, Object[] args) {
        switch (method.getName()) {
            case "equals":
                return proxy == args[0];
            case "hashCode":
                return System.identityHashCode(proxy);
            default:
                return "Rexx routines as " + proxy.getClass().getInterfaces()[0].getName();
        }
    }

    /** A routine's result as the method's return type: strings convert to primitives and their boxes. */
    private static Object returned(Object value, Class<?> type) {
        if (type == void.class) {
            return null;
        }
        if (value instanceof String && type != String.class && type != Object.class
            && (type.isPrimitive() || type == Character.class || Number.class.isAssignableFrom(type)
                || type == Boolean.class)) {
            return TextValue.convert((String) value, type);
        }
        return value;
    }

    private static Object[] argv(ScriptContext context) {
        Object argv = context.getAttribute(ScriptEngine.ARGV);
        if (argv == null) {
            return new Object[0];
        }
        if (!(argv instanceof Object[])) {
            throw new IllegalArgumentException(ScriptEngine.ARGV + " must be an array, not " + argv.getClass().getName());
        }
        return (Object[]) argv;
    }

    private static String fileName(ScriptContext context) {
        Object name = context.getAttribute(ScriptEngine.FILENAME);
        return name == null ? DEFAULT_NAME : name.toString();
    }

    private static String read(Reader reader) throws ScriptException {
        Objects.requireNonNull(reader, "reader");
        StringBuilder text = new StringBuilder();
        char[] buffer = new char[8192];
        try {
            for (int n; (n = reader.read(buffer)) > 0;) {
                text.append(buffer, 0, n);
            }
        } catch (IOException e) {
            throw new ScriptException(e);
        }
        return text.toString();
    }
}
