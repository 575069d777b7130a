package org.velmora.bsf.engines.rexx;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertSame;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import java.io.StringReader;
import java.io.StringWriter;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.function.Function;
import javax.script.Bindings;
import javax.script.Compilable;
import javax.script.CompiledScript;
import javax.script.Invocable;
import javax.script.ScriptContext;
import javax.script.ScriptEngine;
import javax.script.ScriptEngineFactory;
import javax.script.ScriptEngineManager;
import javax.script.ScriptException;
import javax.script.SimpleBindings;
import org.junit.After;
import org.junit.Before;
import org.junit.Test;

/** The javax.script engine over a real interpreter instance. */
public class RexxScriptEngineTest {
    private final ScriptEngineManager manager = new ScriptEngineManager();
    private ScriptEngine engine;

    @Before
    public void create() {
        engine = manager.getEngineByName("rexx");
        assertNotNull(engine);
    }

    @After
    public void close() {
        ((RexxScriptEngine) engine).close();
    }

    @Test
    public void foundByEveryNameExtensionAndMimeType() {
        String[][] doors = {
            {"name", "rexx"}, {"name", "Rexx"}, {"name", "REXX"},
            {"extension", "rex"}, {"extension", "rexx"}, {"extension", "rxj"}, {"extension", "rxo"},
            {"extension", "rxjo"}, {"extension", "jrexx"},
            {"mime", "application/x-rexx"}, {"mime", "text/x-rexx"},
        };
        for (String[] door : doors) {
            ScriptEngine e = door[0].equals("name") ? manager.getEngineByName(door[1])
                : door[0].equals("extension") ? manager.getEngineByExtension(door[1])
                : manager.getEngineByMimeType(door[1]);
            assertNotNull(door[0] + " " + door[1], e);
            assertTrue(door[1], e.getFactory() instanceof RexxScriptEngineFactory);
            ((RexxScriptEngine) e).close();
        }
    }

    @Test
    public void parametersMatchTheGetters() {
        ScriptEngineFactory f = engine.getFactory();
        Object[][] cases = {
            {ScriptEngine.ENGINE, f.getEngineName()},
            {ScriptEngine.ENGINE_VERSION, f.getEngineVersion()},
            {ScriptEngine.NAME, f.getNames().get(0)},
            {ScriptEngine.LANGUAGE, f.getLanguageName()},
            {ScriptEngine.LANGUAGE_VERSION, f.getLanguageVersion()},
            {"THREADING", null},
            {"no.such.key", null},
        };
        for (Object[] c : cases) {
            assertEquals((String) c[0], c[1], f.getParameter((String) c[0]));
        }
        assertNotNull(f.getEngineName());
        assertEquals("Rexx", f.getLanguageName());
    }

    @Test
    public void resultsOfEachKind() throws Exception {
        assertEquals("abc", engine.eval("return 'a' || 'bc'"));
        assertNull(engine.eval("nop"));
        assertNull(engine.eval("return .nil"));
        Object list = engine.eval("l = .bsf~new('java.util.ArrayList'); l~add('x'); return l");
        assertEquals(List.of("x"), list);
        Object array = engine.eval("return .array~of(1, 2, 3)");
        assertTrue(array instanceof RexxProxy);
        assertEquals("3", ((Invocable) engine).invokeMethod(array, "ITEMS"));
        assertEquals("exited", engine.eval("exit 'exited'"));
        assertEquals("read", engine.eval(new StringReader("r = 'read'\nreturn r")));
    }

    @Test
    public void bindingsInAndOut() throws Exception {
        Bindings global = new SimpleBindings();
        engine.getContext().setBindings(global, ScriptContext.GLOBAL_SCOPE);
        engine.put("x", "5");
        global.put("g", "1");
        engine.put("nothing", null);
        engine.put("list", new ArrayList<>(List.of("a")));
        engine.put("javax.not.a.symbol", "ignored");
        assertEquals("1 1", engine.eval("y = x * 2; x = x + 1; g = g + 1; list~add('b'); return (nothing == .nil) list~size - 1"));
        assertEquals("6", engine.get("x"));          // back under the key that had it
        assertEquals("10", engine.get("Y"));         // new: engine scope, the Rexx name
        assertEquals("2", global.get("g"));          // back to the scope that had it
        assertFalse(engine.getBindings(ScriptContext.ENGINE_SCOPE).containsKey("G"));
        assertEquals(List.of("a", "b"), engine.get("list"));
        assertEquals("ignored", engine.get("javax.not.a.symbol"));
        assertNull(engine.eval("x = x + 1; z = 'no result'"));   // no result: the variables still come back
        assertEquals("7", engine.get("x"));
        assertEquals("no result", engine.get("Z"));
    }

    @Test
    public void separateBindingsStayApart() throws Exception {
        engine.put("n", "1");
        Bindings own = engine.createBindings();
        own.put("n", "100");
        assertEquals("200", engine.eval("n = n * 2; m = 'own'; return n", own));
        assertEquals("1", engine.get("n"));
        assertNull(engine.get("M"));
        assertEquals("own", own.get("M"));
        assertEquals("2", engine.eval("n = n * 2; return n"));
    }

    @Test
    public void argvIsTheProgramsArguments() throws Exception {
        engine.put(ScriptEngine.ARGV, new Object[] {"a", null, 7});
        assertEquals("3 a 1 7", engine.eval("return arg() arg(1) (arg(2) == .nil) arg(3)"));
    }

    @Test
    public void sayAndLineinUseTheContextsStreams() throws Exception {
        StringWriter first = new StringWriter();
        engine.getContext().setWriter(first);
        engine.getContext().setReader(new StringReader("typed line\nsecond\n"));
        engine.eval("say 'one'; parse linein l; say 'read' l; pull p; say p");
        assertEquals("one\nread typed line\nSECOND\n", first.toString());
        StringWriter second = new StringWriter();
        engine.getContext().setWriter(second);
        engine.eval("::routine hello public\n  say 'hello' arg(1)");
        ((Invocable) engine).invokeFunction("hello", "again");
        assertEquals("one\nread typed line\nSECOND\n", first.toString());
        assertEquals("hello again\n", second.toString());
    }

    @Test
    public void invokeFunctionCallsRoutinesOfEvaluatedCode() throws Exception {
        Invocable inv = (Invocable) engine;
        engine.eval("::routine twice public\n  use arg n\n  return n * 2");
        assertEquals("42", inv.invokeFunction("twice", 21));
        engine.eval("::routine twice\n  return 'newer'");
        assertEquals("newer", inv.invokeFunction("TWICE"));
        for (int i = 0; i < 50; i++) {
            engine.eval("::routine helper\n  return " + i);
        }
        assertEquals("49", inv.invokeFunction("helper"));
        assertEquals("newer", inv.invokeFunction("twice"));
        // a script evaluated again replaces its package: one for twice, one for helper
        assertEquals(2, ((RexxScriptEngine) engine).packagesKept());
        try {
            inv.invokeFunction("nosuch");
            fail("no NoSuchMethodException");
        } catch (NoSuchMethodException expected) {
            assertTrue(expected.getMessage().contains("nosuch"));
        }
        try {
            inv.invokeFunction(null);
            fail("no NullPointerException");
        } catch (NullPointerException expected) {
        }
    }

    @Test
    public void invokeMethodSendsToRexxObjectsOfThisEngineOnly() throws Exception {
        Invocable inv = (Invocable) engine;
        Object dir = engine.eval("d = .directory~new; d['K'] = 'v'; return d");
        assertEquals("v", inv.invokeMethod(dir, "AT", "K"));
        ScriptEngine other = manager.getEngineByName("rexx");
        try {
            Object foreign = other.eval("return .array~new");
            for (Object wrong : new Object[] {"text", null, foreign}) {
                try {
                    inv.invokeMethod(wrong, "ITEMS");
                    fail("no IllegalArgumentException for " + wrong);
                } catch (IllegalArgumentException expected) {
                }
            }
        } finally {
            ((RexxScriptEngine) other).close();
        }
    }

    @Test
    public void getInterfaceFromRoutinesAndFromObjects() throws Exception {
        Invocable inv = (Invocable) engine;
        assertNull(inv.getInterface(Function.class));
        engine.eval("::routine apply public\n  use arg x\n  return x'!'");
        @SuppressWarnings("unchecked")
        Function<Object, Object> f = inv.getInterface(Function.class);
        assertEquals("hi!", f.apply("hi"));
        assertEquals("hi!?", f.andThen(s -> s + "?").apply("hi"));   // a default method runs in Java

        Object byLength = engine.eval(String.join("\n",
            "return .ByLength~new",
            "::class ByLength",
            "::method compare",
            "  use arg a, b",
            "  return sign(length(a) - length(b))"));
        @SuppressWarnings("unchecked")
        Comparator<String> c = inv.getInterface(byLength, Comparator.class);
        List<String> words = new ArrayList<>(List.of("pear", "fig", "banana"));
        words.sort(c);
        assertEquals(List.of("fig", "pear", "banana"), words);
        assertNull(inv.getInterface(engine.eval("return .array~new"), Comparator.class));
        try {
            inv.getInterface("not rexx", Comparator.class);
            fail("no IllegalArgumentException");
        } catch (IllegalArgumentException expected) {
        }
    }

    @Test
    public void compiledScriptRunsWithDifferentBindings() throws Exception {
        CompiledScript square = ((Compilable) engine).compile("r = n * n; return r");
        Bindings one = engine.createBindings();
        one.put("n", "3");
        Bindings two = engine.createBindings();
        two.put("n", "12");
        assertEquals("9", square.eval(one));
        assertEquals("144", square.eval(two));
        assertEquals("9", one.get("R"));
        assertEquals("144", two.get("R"));
    }

    @Test
    public void errorsOnLineThreeCarryFileLineCauseAndRexxFrames() throws Exception {
        // case, script, how it runs, the method of the Rexx frame
        String[][] cases = {
            {"syntax at compile", "a = 1\nb = 2\nsay 1 +\n", "compile", "demo.rex"},
            {"syntax at eval", "a = 1\nb = 2\nsay 1 +\n", "eval", "demo.rex"},
            {"runtime", "a = 1\nb = 0\nsay a / b\n", "eval", "demo.rex"},
            {"runtime, compiled", "a = 1\nb = 0\nsay a / b\n", "compiled", "demo.rex"},
            {"runtime, a routine", "::routine fails public\n  a = 0\n  return 1 / a\n", "invoke", "fails"},
            {"syntax, a method", "::class c\n::method m\n  say 1 +\n", "eval", "m"},
        };
        engine.put(ScriptEngine.FILENAME, "demo.rex");
        for (String[] c : cases) {
            try {
                if (c[2].equals("compile")) {
                    ((Compilable) engine).compile(c[1]);
                } else if (c[2].equals("compiled")) {
                    ((Compilable) engine).compile(c[1]).eval();
                } else if (c[2].equals("invoke")) {
                    engine.eval(c[1]);
                    ((Invocable) engine).invokeFunction("fails");
                } else {
                    engine.eval(c[1]);
                }
                fail(c[0] + ": no ScriptException");
            } catch (ScriptException e) {
                assertEquals(c[0], 3, e.getLineNumber());
                assertEquals(c[0], "demo.rex", e.getFileName());
                assertTrue(c[0] + ": " + e.getMessage(), e.getMessage().startsWith("Error "));
                assertTrue(c[0], e.getCause() instanceof RexxException);
                boolean frame = false;
                for (StackTraceElement s : e.getStackTrace()) {
                    frame |= s.getClassName().equals("rexx") && s.getLineNumber() == 3
                        && "demo.rex".equals(s.getFileName()) && c[3].equals(s.getMethodName());
                }
                assertTrue(c[0] + ": no Rexx frame " + c[3] + " for line 3: " + Arrays.toString(e.getStackTrace()), frame);
            }
        }
    }

    @Test
    public void useAfterCloseIsAnIllegalStateException() throws Exception {
        engine.eval("return 1");
        ((RexxScriptEngine) engine).close();
        ((RexxScriptEngine) engine).close();
        try {
            engine.eval("return 1");
            fail("no IllegalStateException");
        } catch (IllegalStateException expected) {
        }
    }

    @Test
    public void twoEnginesKeepApartAndRunFromThreadsAtOnce() throws Exception {
        ScriptEngine other = manager.getEngineByName("rexx");
        try {
            engine.eval(".local~mark = 'first'; secret = 1");
            assertEquals("0", other.eval("return .local~hasIndex('MARK')"));
            assertNull(other.get("SECRET"));
            ScriptEngine[] engines = {engine, other};
            int threads = 8;
            int rounds = 25;
            CyclicBarrier start = new CyclicBarrier(threads);
            ExecutorService pool = Executors.newFixedThreadPool(threads);
            List<Future<?>> done = new ArrayList<>();
            for (int t = 0; t < threads; t++) {
                ScriptEngine e = engines[t % 2];
                int id = t;
                done.add(pool.submit(() -> {
                    start.await(30, TimeUnit.SECONDS);
                    for (int i = 0; i < rounds; i++) {
                        Bindings b = e.createBindings();
                        b.put("n", Integer.toString(id * 1000 + i));
                        assertEquals(Integer.toString(2 * (id * 1000 + i)), e.eval("return n * 2", b));
                    }
                    return null;
                }));
            }
            pool.shutdown();
            assertTrue("threads did not finish", pool.awaitTermination(60, TimeUnit.SECONDS));
            for (Future<?> f : done) {
                f.get();
            }
        } finally {
            ((RexxScriptEngine) other).close();
        }
    }

    /** What one engine's evals could leave behind: Java proxies, beans, the bridge's records. */
    private static String footprint(RexxInterpreter rexx) {
        return "proxies " + RexxProxy.proxiesHeld()
            + ", beans " + rexx.rexxAndJava().beansRegistered()
            + ", Rexx objects/counts/packages/relation " + Arrays.toString(RegistryProbe.rexxObjectEntries(rexx.getInstanceID()))
            + ", threads/nodes/rajos/instances " + Arrays.toString(RegistryProbe.bridgeRecords());
    }

    @Test
    public void manyEvalsLeaveNothingBehind() throws Exception {
        RexxInterpreter rexx = ((RexxScriptEngine) engine).interpreter();
        engine.put("list", new ArrayList<>());
        engine.eval("list~add(.array~of(1)); return 0");
        String before = settledFootprint(rexx, null);
        for (int i = 0; i < 10_000; i++) {
            engine.put("i", Integer.toString(i));
            assertEquals(Integer.toString(i + 1), engine.eval("list~size; return i + 1"));
        }
        assertEquals(before, settledFootprint(rexx, before));
    }

    /**
     * The footprint once the collector and the cleaner are done: with want
     * null, the same in five readings in a row, 100 ms apart; else equal to
     * want. At most 30 seconds.
     */
    private static String settledFootprint(RexxInterpreter rexx, String want) throws Exception {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(30);
        String now = footprint(rexx);
        for (int quiet = 0; (want == null ? quiet < 5 : !now.equals(want)) && System.nanoTime() < deadline; ) {
            System.gc();
            Thread.sleep(100);
            String last = now;
            now = footprint(rexx);
            quiet = now.equals(last) ? quiet + 1 : 0;
        }
        return now;
    }
}
