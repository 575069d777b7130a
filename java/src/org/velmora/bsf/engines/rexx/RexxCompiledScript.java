package org.velmora.bsf.engines.rexx;

import javax.script.CompiledScript;
import javax.script.ScriptContext;
import javax.script.ScriptEngine;
import javax.script.ScriptException;

/** A script parsed once into a Rexx routine; each eval runs it with that context's bindings. */
final class RexxCompiledScript extends CompiledScript {
    private final RexxScriptEngine engine;
    private final RexxProxy routine;
    private final String name;
    private final String source;

    RexxCompiledScript(RexxScriptEngine engine, RexxProxy routine, String name, String source) {
        this.engine = engine;
        this.routine = routine;
        this.name = name;
        this.source = source;
    }

    @Override
    public Object eval(ScriptContext context) throws ScriptException {
        return engine.run(routine, name, source, context);
    }

    @Override
    public ScriptEngine getEngine() {
        return engine;
    }
}
