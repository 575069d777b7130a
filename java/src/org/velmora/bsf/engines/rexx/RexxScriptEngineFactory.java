package org.velmora.bsf.engines.rexx;

import java.util.List;
import javax.script.ScriptEngine;
import javax.script.ScriptEngineFactory;

/**
 * The javax.script factory of the Rexx engine, found by ScriptEngineManager
 * through META-INF/services under the names "rexx", "Rexx" and "REXX", the
 * extensions of Rexx programs (rex, rexx, rxj, rxo, rxjo, jrexx) and the
 * MIME types application/x-rexx and text/x-rexx.
 */
public class RexxScriptEngineFactory implements ScriptEngineFactory {
    static final String ENGINE_NAME = "Korvane Rexx";
    static final String ENGINE_VERSION = "0.1.0";
    static final String LANGUAGE_NAME = "Rexx";
    static final String LANGUAGE_VERSION = "4.1.0";

    private static final List<String> NAMES = List.of("rexx", "Rexx", "REXX");
    private static final List<String> EXTENSIONS = List.of("rex", "rexx", "rxj", "rxo", "rxjo", "jrexx");
    private static final List<String> MIME_TYPES = List.of("application/x-rexx", "text/x-rexx");

    public RexxScriptEngineFactory() {
    }

    @Override
    public String getEngineName() {
        return ENGINE_NAME;
    }

    @Override
    public String getEngineVersion() {
        return ENGINE_VERSION;
    }

    @Override
    public List<String> getExtensions() {
        return EXTENSIONS;
    }

    @Override
    public List<String> getMimeTypes() {
        return MIME_TYPES;
    }

    @Override
    public List<String> getNames() {
        return NAMES;
    }

    @Override
    public String getLanguageName() {
        return LANGUAGE_NAME;
    }

    @Override
    public String getLanguageVersion() {
        return LANGUAGE_VERSION;
    }

    /**
     * The getters' answers for ENGINE, ENGINE_VERSION, NAME, LANGUAGE and
     * LANGUAGE_VERSION; null for THREADING (no thread guarantee is made) and
     * for any other key.
     */
    @Override
    public Object getParameter(String key) {
        if (key == null) {
            return null;
        }
        switch (key) {
            case ScriptEngine.ENGINE:
                return getEngineName();
            case ScriptEngine.ENGINE_VERSION:
                return getEngineVersion();
            case ScriptEngine.NAME:
                return NAMES.get(0);
            case ScriptEngine.LANGUAGE:
                return getLanguageName();
            case ScriptEngine.LANGUAGE_VERSION:
                return getLanguageVersion();
            default:
                return null;
        }
    }

    /** {@code obj~m(a, b)}: a message to a Rexx object. */
    @Override
    public String getMethodCallSyntax(String obj, String m, String... args) {
        return obj + "~" + m + "(" + String.join(", ", args) + ")";
    }

    /** A SAY of the text as a Rexx string literal. */
    @Override
    public String getOutputStatement(String toDisplay) {
        return "say " + quoted(toDisplay);
    }

    /** The statements, one a line. */
    @Override
    public String getProgram(String... statements) {
        StringBuilder program = new StringBuilder();
        for (String statement : statements) {
            program.append(statement).append('\n');
        }
        return program.toString();
    }

    @Override
    public ScriptEngine getScriptEngine() {
        return new RexxScriptEngine(this);
    }

    /** text as a Rexx string literal: in double quotes, each quote doubled. */
    static String quoted(String text) {
        return "\"" + text.replace("\"", "\"\"") + "\"";
    }
}
