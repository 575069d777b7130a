package org.velmora.bsf.engines.rexx;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Vector;
import javax.script.Bindings;
import javax.script.ScriptContext;
import javax.script.ScriptEngine;
import javax.script.ScriptException;
import javax.script.SimpleBindings;
import javax.script.SimpleScriptContext;
import org.apache.bsf.BSFDeclaredBean;
import org.apache.bsf.BSFException;
import org.apache.bsf.BSFManager;
import org.apache.bsf.util.BSFEngineImpl;

/**
 * The Rexx engine of the Bean Scripting Framework.
 *
 * <p>Made by a BSFManager (the public constructor), it runs Rexx code in an
 * interpreter instance of its own, created on first use and ended by
 * {@link #terminate()}; declared beans, also those declared before the
 * instance exists, are found by Rexx code with bsf.lookupBean. Errors are
 * BSFExceptions with REASON_EXECUTION_ERROR whose target exception and cause
 * are the RexxException.
 *
 * <p>Made by a RexxAndJava (the engine its proxies name), it only declares
 * beans into that object's table.
 */
public class RexxEngine extends BSFEngineImpl {
    private final RexxAndJava rexxAndJava;
    private final Map<String, Object> beans = new LinkedHashMap<>();
    private RexxScriptEngine scripts;

    /** The engine BSFManager makes for the language "rexx". */
    public RexxEngine() {
        this.rexxAndJava = null;
    }

    RexxEngine(RexxAndJava rexxAndJava) {
        this.rexxAndJava = rexxAndJava;
    }

    /** The RexxAndJava that proxies made for this engine send their messages through. */
    RexxAndJava rexxAndJava() {
        return rexxAndJava != null ? rexxAndJava : scripts().interpreter().rexxAndJava();
    }

    /** Declares the manager's beans; the interpreter instance is made on first use. */
    @Override
    public void initialize(BSFManager mgr, String lang, @SuppressWarnings("rawtypes") Vector declaredBeans)
        throws BSFException {
        super.initialize(mgr, lang, declaredBeans);
        for (Object bean : declaredBeans) {
            declareBean((BSFDeclaredBean) bean);
        }
    }

    @Override
    public synchronized void declareBean(BSFDeclaredBean bean) {
        if (rexxAndJava != null) {
            rexxAndJava.declareBean(bean.name, bean.bean);
            return;
        }
        beans.put(bean.name, bean.bean);
        if (scripts != null) {
            scripts.interpreter().rexxAndJava().declareBean(bean.name, bean.bean);
        }
    }

    @Override
    public synchronized void undeclareBean(BSFDeclaredBean bean) {
        if (rexxAndJava != null) {
            rexxAndJava.undeclareBean(bean.name);
            return;
        }
        beans.remove(bean.name);
        if (scripts != null) {
            scripts.interpreter().rexxAndJava().undeclareBean(bean.name);
        }
    }

    /** Runs the code (named source in errors) and answers its result. */
    @Override
    public Object eval(String source, int line, int column, Object expr) throws BSFException {
        return run(source, line, String.valueOf(expr), new SimpleBindings());
    }

    @Override
    public void exec(String source, int line, int column, Object script) throws BSFException {
        run(source, line, String.valueOf(script), new SimpleBindings());
    }

    /** Runs funcBody with each of paramNames a Rexx variable of the matching arg. */
    @Override
    public Object apply(String source, int line, int column, Object funcBody,
                        @SuppressWarnings("rawtypes") Vector paramNames,
                        @SuppressWarnings("rawtypes") Vector arguments) throws BSFException {
        Bindings vars = new SimpleBindings();
        for (int i = 0; paramNames != null && i < paramNames.size(); i++) {
            vars.put(String.valueOf(paramNames.get(i)), arguments != null && i < arguments.size() ? arguments.get(i) : null);
        }
        return run(source, line, String.valueOf(funcBody), vars);
    }

    /**
     * With object null, calls a ::routine of code run before; else sends the
     * message name to object, a Rexx object of this engine.
     */
    @Override
    public Object call(Object object, String name, Object[] args) throws BSFException {
        try {
            return object == null ? scripts().invokeFunction(name, args) : scripts().invokeMethod(object, name, args);
        } catch (ScriptException e) {
            throw failure(e, 1);
        } catch (NoSuchMethodException | IllegalArgumentException e) {
            BSFException be = new BSFException(BSFException.REASON_EXECUTION_ERROR, e.getMessage(), e);
            be.initCause(e);
            throw be;
        }
    }

    /** Ends the interpreter instance; calling it again does nothing. */
    @Override
    public synchronized void terminate() {
        if (scripts != null) {
            scripts.close();
            scripts = null;
        }
        super.terminate();
    }

    /** Runs code that starts on line of source (as BSF numbers it; 1 or less: the first). */
    private Object run(String source, int line, String code, Bindings vars) throws BSFException {
        ScriptContext context = new SimpleScriptContext();
        context.setBindings(vars, ScriptContext.ENGINE_SCOPE);
        if (source != null) {
            context.setAttribute(ScriptEngine.FILENAME, source, ScriptContext.ENGINE_SCOPE);
        }
        try {
            return scripts().eval(code, context);
        } catch (ScriptException e) {
            throw failure(e, line);
        }
    }

    private synchronized RexxScriptEngine scripts() {
        if (scripts == null) {
            RexxScriptEngine made = new RexxScriptEngine(new RexxScriptEngineFactory());
            RexxAndJava rajo = made.interpreter().rexxAndJava();
            beans.forEach(rajo::declareBean);
            scripts = made;
        }
        return scripts;
    }

    /**
     * A ScriptException of the Rexx code as a BSFException with the
     * RexxException as target and cause, and the Rexx frames on top of its
     * stack trace; its lines count from firstLine of the source.
     */
    private static BSFException failure(ScriptException e, int firstLine) {
        Throwable rexx = e.getCause() != null ? e.getCause() : e;
        int shift = Math.max(firstLine, 1) - 1;
        String message = e.getMessage();
        if (shift > 0 && e.getLineNumber() > 0) {
            String where = " in " + e.getFileName() + " at line number " + e.getLineNumber();
            if (message.endsWith(where)) {
                message = message.substring(0, message.length() - where.length()) + " in " + e.getFileName()
                    + " at line number " + (e.getLineNumber() + shift);
            }
        }
        BSFException be = new BSFException(BSFException.REASON_EXECUTION_ERROR, message, rexx);
        be.initCause(rexx);
        List<StackTraceElement> frames = new ArrayList<>();
        for (StackTraceElement f : e.getStackTrace()) {
            if ("rexx".equals(f.getClassName())) {
                frames.add(new StackTraceElement("rexx", f.getMethodName(), f.getFileName(), f.getLineNumber() + shift));
            }
        }
        frames.addAll(Arrays.asList(be.getStackTrace()));
        be.setStackTrace(frames.toArray(new StackTraceElement[0]));
        return be;
    }

    /** The extensions of Rexx programs, as the jar's Languages.properties maps them. */
    static final String[] EXTENSIONS = {"rex", "rexx", "rxj", "rxo", "rxjo", "jrexx"};

    /**
     * Makes "rexx" this engine in every BSFManager of this class loader. Only
     * needed when korvane.jar comes before bsf.jar on the class path: the
     * manager reads each Languages.properties in class-path order and the
     * last entry for a language wins, so with korvane.jar after bsf.jar the
     * jar's own entry already does this.
     */
    public static void registerWithBSF() {
        BSFManager.registerScriptingEngine("rexx", RexxEngine.class.getName(), EXTENSIONS.clone());
    }
}
