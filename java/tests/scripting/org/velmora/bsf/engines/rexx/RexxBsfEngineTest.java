package org.velmora.bsf.engines.rexx;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertSame;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import java.util.List;
import java.util.Vector;
import org.apache.bsf.BSFEngine;
import org.apache.bsf.BSFException;
import org.apache.bsf.BSFManager;
import org.junit.After;
import org.junit.Before;
import org.junit.Test;

/** RexxEngine through BSFManager, with korvane.jar after bsf.jar on the class path. */
public class RexxBsfEngineTest {
    private static final String LOOKUP = "b = bsf.lookupBean(name); if b == .nil then return 'none'; return b~toString"
        + "\n::requires 'BSF.CLS'";

    private BSFManager manager;

    @Before
    public void create() throws Exception {
        manager = new BSFManager();
        manager.declareBean("early", new StringBuilder("declared before"), StringBuilder.class);
    }

    @After
    public void terminate() {
        manager.terminate();
    }

    @Test
    public void evalExecApplyAndCall() throws Exception {
        assertTrue(manager.loadScriptingEngine("rexx") instanceof RexxEngine);
        assertEquals("3", manager.eval("rexx", "sum.rex", 1, 1, "return 1 + 2"));
        manager.exec("rexx", "lib.rex", 1, 1, "::routine twice public\n  use arg n\n  return n * 2");
        BSFEngine engine = manager.loadScriptingEngine("rexx");
        assertEquals("42", engine.call(null, "twice", new Object[] {21}));
        Object array = manager.eval("rexx", "array.rex", 1, 1, "return .array~of('a', 'b')");
        assertEquals("2", engine.call(array, "ITEMS", new Object[0]));
        Vector<String> names = new Vector<>(List.of("a", "b"));
        Vector<Object> values = new Vector<>(List.of("6", "7"));
        assertEquals("42", manager.apply("rexx", "apply.rex", 1, 1, "return a * b", names, values));
    }

    private Object lookup(String name) throws BSFException {
        return manager.apply("rexx", "lookup.rex", 1, 1, LOOKUP, new Vector<>(List.of("name")), new Vector<>(List.of(name)));
    }

    @Test
    public void beansDeclaredBeforeAndAfterTheEngineLoadsAndUndeclared() throws Exception {
        assertEquals("declared before", lookup("early"));
        manager.declareBean("late", new StringBuilder("declared after"), StringBuilder.class);
        assertEquals("declared after", lookup("late"));
        manager.undeclareBean("early");
        assertEquals("none", lookup("early"));
    }

    /** Whether the stack trace starts with a Rexx frame for the file and line. */
    private static boolean rexxFrameOnTop(Throwable e, String file, int line) {
        StackTraceElement top = e.getStackTrace()[0];
        return top.getClassName().equals("rexx") && file.equals(top.getFileName()) && top.getLineNumber() == line;
    }

    @Test
    public void errorsAreExecutionErrorsWithTheRexxExceptionAsTargetAndCause() throws Exception {
        String[] scripts = {"a = 1\nsay 1 +", "a = 1\nb = 0\nsay a / b"};
        for (String script : scripts) {
            try {
                manager.eval("rexx", "bad.rex", 1, 1, script);
                fail("no BSFException for " + script);
            } catch (BSFException e) {
                assertEquals(BSFException.REASON_EXECUTION_ERROR, e.getReason());
                assertTrue(e.getTargetException() instanceof RexxException);
                assertSame(e.getTargetException(), e.getCause());
                assertTrue(e.getMessage(), e.getMessage().contains("bad.rex") && e.getMessage().startsWith("Error "));
                assertTrue(script, rexxFrameOnTop(e, "bad.rex", script.split("\n").length));
            }
        }
        try {
            manager.exec("rexx", "page.html", 10, 1, "a = 1\nsay 1 +");   // code from line 10 of its source
            fail("no BSFException");
        } catch (BSFException e) {
            assertTrue(e.getMessage(), e.getMessage().endsWith(" in page.html at line number 11"));
            assertTrue(rexxFrameOnTop(e, "page.html", 11));
        }
        try {
            manager.loadScriptingEngine("rexx").call(null, "nosuch", new Object[0]);
            fail("no BSFException for an unknown routine");
        } catch (BSFException e) {
            assertEquals(BSFException.REASON_EXECUTION_ERROR, e.getReason());
        }
    }

    @Test
    public void terminateTwiceIsSafe() throws Exception {
        BSFEngine engine = manager.loadScriptingEngine("rexx");
        assertEquals("1", engine.eval("one.rex", 1, 1, "return 1"));
        engine.terminate();
        engine.terminate();
    }
}
