package org.velmora.bsf.engines.rexx;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertSame;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.function.Function;
import javax.script.Invocable;
import javax.script.ScriptEngine;
import javax.script.ScriptEngineManager;
import javax.script.ScriptException;
import org.junit.Test;

/**
 * javax.script and the Java API with korvane.jar as the only jar of the
 * program: neither Apache BSF nor ASM is on the class path.
 */
public class JarOnlyScriptTest {
    @Test
    public void theClassPathHasNeitherBsfNorAsm() {
        for (String name : new String[] {"org.apache.bsf.BSFEngine", "org.objectweb.asm.ClassWriter"}) {
            try {
                Class.forName(name);
                fail(name + " is on the class path: this test proves nothing");
            } catch (ClassNotFoundException expected) {
            }
        }
    }

    @Test
    public void javaApiRunsRexxWithTheJarAlone() throws Exception {
        try (RexxInterpreter rexx = RexxInterpreter.create()) {
            StringBuilder sb = new StringBuilder("a");
            assertSame(sb, rexx.runText("append", "use arg sb; sb~append('b'); return sb", sb));
            assertEquals("ab", sb.toString());
            RexxProxy pkg = rexx.loadPackageFromText("lib", "::routine shout public\n  return translate(arg(1))'!'");
            assertEquals("HI!", rexx.callRoutine(pkg, "shout", "hi"));
            RexxProxy task = (RexxProxy) rexx.runText("task", "return .task~new\n::class task\n::attribute runs\n"
                + "::method init; expose runs; runs = 0\n::method run; expose runs; runs = runs + 1");
            ((Runnable) rexx.implement(task, Runnable.class)).run();
            assertEquals(1, (int) task.sendMessage(int.class, "RUNS"));
        }
    }

    @Test
    public void scriptEngineRunsRexxWithTheJarAlone() throws Exception {
        ScriptEngine rexx = new ScriptEngineManager().getEngineByName("rexx");
        assertNotNull(rexx);
        try {
            // a Java object in as a binding, a new one out, a Rexx object as a proxy
            List<String> list = new ArrayList<>();
            rexx.put("list", list);
            assertEquals("x 1", rexx.eval("list~add('x'); made = .bsf~new('java.util.ArrayList');"
                + " made~add('y'); return list~get(0) list~size"));
            assertSame(list, rexx.get("list"));
            assertEquals(List.of("y"), rexx.get("MADE"));
            Object array = rexx.eval("return .array~of(1, 2, 3)");
            assertTrue(String.valueOf(array), array instanceof RexxProxy);
            assertNull(((RexxProxy) array).getRexxEngine());
            Invocable inv = (Invocable) rexx;
            assertEquals("3", inv.invokeMethod(array, "ITEMS"));

            rexx.eval("::routine apply public\n  use arg n\n  return n * 2");
            assertEquals("42", inv.invokeFunction("apply", 21));
            @SuppressWarnings("unchecked")
            Function<Object, Object> twice = inv.getInterface(Function.class);
            assertEquals("10", twice.apply(5));
            Object byLength = rexx.eval("return .ByLength~new\n::class ByLength\n::method compare\n"
                + "  use arg a, b\n  return sign(length(a) - length(b))");
            @SuppressWarnings("unchecked")
            Comparator<String> c = inv.getInterface(byLength, Comparator.class);
            List<String> words = new ArrayList<>(List.of("pear", "fig", "banana"));
            words.sort(c);
            assertEquals(List.of("fig", "pear", "banana"), words);

            rexx.put(ScriptEngine.FILENAME, "broken.rex");
            try {
                rexx.eval("a = 1\nb = 0\nsay a / b");
                fail("no ScriptException");
            } catch (ScriptException e) {
                assertEquals(3, e.getLineNumber());
                assertEquals("broken.rex", e.getFileName());
                assertTrue(e.getCause() instanceof RexxException);
                assertEquals("rexx", e.getStackTrace()[0].getClassName());
                assertEquals(3, e.getStackTrace()[0].getLineNumber());
            }
        } finally {
            ((AutoCloseable) rexx).close();
        }
    }
}
