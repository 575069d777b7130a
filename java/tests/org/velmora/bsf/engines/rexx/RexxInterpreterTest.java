package org.velmora.bsf.engines.rexx;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertSame;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import java.io.File;
import java.util.ArrayList;
import java.util.List;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;

/** The public Java API over a real interpreter instance. */
public class RexxInterpreterTest {
    private static RexxInterpreter rexx;

    @BeforeClass
    public static void create() throws Exception {
        rexx = RexxInterpreter.create();
    }

    @AfterClass
    public static void close() {
        rexx.close();
    }

    @Test
    public void runsTextAndFilesWithArguments() throws Exception {
        assertEquals("5", rexx.runText("sum", "use arg a, b; return a + b", 2, 3));
        assertEquals("0", rexx.runText("none", "return arg()"));
        assertEquals("1 0 x 2.5", rexx.runText("kinds", "return arg(1) arg(2) arg(3) arg(4)", true, false, 'x', 2.5));
        assertEquals("1", rexx.runText("nil", "return arg(1) == .nil", (Object) null));
        // the file is found without its .rxj extension
        String greet = new File(System.getProperty("korvane.test.rexx"), "greet").getPath();
        assertEquals("hello Java! hello Java! ", rexx.runFile(greet, "Java", 2));
    }

    @Test
    public void resultsOfEachKind() throws Exception {
        assertNull(rexx.runText("nothing", "return"));
        assertNull(rexx.runText("nil", "return .nil"));
        assertEquals("42", rexx.runText("number", "return 6 * 7"));
        Object list = rexx.runText("bsf", "return .bsf~new('java.util.ArrayList')");
        assertTrue(String.valueOf(list), list instanceof ArrayList);
        Object object = rexx.runText("object", "return .object~new");
        assertTrue(String.valueOf(object), object instanceof RexxProxy);
        assertEquals("Object", rexx.runText("cls", "use arg o; return o~class~id", object));
    }

    @Test
    public void javaObjectsReachRexxAsBsfObjects() throws Exception {
        List<String> list = new ArrayList<>();
        assertEquals("2", rexx.runText("add", "use arg l; l~add('a'); l~add('b'); return l~size", list));
        assertEquals(List.of("a", "b"), list);
        assertSame(list, rexx.runText("echo", "use arg l; return l", list));
        RexxProxy object = (RexxProxy) rexx.runText("object", "return .object~new");
        assertEquals("1", rexx.runText("same", "use arg a, b; return a == b", object, object));
    }

    @Test
    public void packagesAndTheirRoutines() throws Exception {
        RexxProxy pkg = rexx.loadPackageFromText("lib", "::routine twice public\n  use arg n\n  return n * 2\n");
        assertEquals("14", rexx.callRoutine(pkg, "twice", 7));
        try {
            rexx.callRoutine(pkg, "thrice", 7);
            fail("no such routine");
        } catch (RexxException e) {
            assertTrue(e.getMessage(), e.getMessage().contains("thrice"));
        }
    }

    @Test
    public void messagesWithAndWithoutArgumentsAndReturnTypes() throws Exception {
        RexxProxy array = (RexxProxy) rexx.runText("array", "return .array~of('abc', 'b', 'c')");
        assertEquals("3", array.sendMessage("ITEMS"));
        assertEquals("b", rexx.sendMessage(array, "AT", 2));
        assertEquals(Integer.valueOf(3), array.sendMessage(int.class, "ITEMS"));
        assertEquals(Boolean.TRUE, array.sendMessage(Boolean.class, "HASINDEX", 3));
        try {
            array.sendMessage(int.class, "AT", 1);
            fail("abc is no int");
        } catch (IllegalArgumentException e) {
            assertTrue(e.getMessage(), e.getMessage().contains("\"abc\"") && e.getMessage().contains("int"));
        }
    }

    @Test
    public void equalProxiesForOneRexxObject() throws Exception {
        RexxProxy a = (RexxProxy) rexx.runText("object", "return .object~new");
        RexxProxy b = (RexxProxy) rexx.runText("echo", "use arg o; return o", a);
        RexxProxy c = (RexxProxy) rexx.runText("object", "return .object~new");
        assertTrue(a != b && a.equals(b) && a.hashCode() == b.hashCode());
        assertTrue(!a.equals(c) && !a.equals(null));
        assertEquals(rexx.getInstanceID(), a.getRexxInterpreterInstanceID());
        assertTrue(a.toString(), a.toString().contains(a.getRexxObjectID()));
    }

    @Test
    public void failuresAreRexxExceptionsWithTheCondition() throws Exception {
        String[][] cases = {
            {"say 'unterminated", "SYNTAX"},
            {"raise user boom description 'it went off'", "USER BOOM"},
        };
        for (String[] c : cases) {
            try {
                rexx.runText("fails", c[0]);
                fail(c[0]);
            } catch (RexxException e) {
                assertEquals(c[0], 100, e.getCode());
                RexxProxy condition = e.getCondition();
                assertNotNull(c[0], condition);
                assertEquals(c[0], c[1], condition.sendMessage("AT", "CONDITION"));
            }
        }
    }

    @Test
    public void textsCrossInTheDefaultCharset() throws Exception {
        assertEquals("UTF-8", System.getProperty("file.encoding"));
        String[][] cases = {
            {"caf\u00e9", "5"},                 // Latin-1 letter: two bytes in UTF-8
            {"smile \ud83d\ude00", "10"},      // outside the BMP: four bytes
        };
        for (String[] c : cases) {
            assertEquals(c[0], c[1], rexx.runText("length", "use arg s; return length(s)", c[0]));
            assertEquals(c[0], c[0] + c[0], rexx.runText("twice", "use arg s; return s || s", c[0]));
        }
        assertEquals("\ud83d\ude00", rexx.runText("literal", "return '\ud83d\ude00'"));
        try {
            rexx.runText("raise", "raise syntax 40.900 array ('caf\u00e9 \ud83d\ude00')");
            fail("raised");
        } catch (RexxException e) {
            assertTrue(e.getMessage(), e.getMessage().contains("caf\u00e9 \ud83d\ude00"));
        }
    }

    @Test
    public void closingTwiceAndUseAfterClose() throws Exception {
        RexxInterpreter other = RexxInterpreter.create();
        RexxProxy object = (RexxProxy) other.runText("object", "return .object~new");
        other.close();
        other.close();
        assertTrue(other.isClosed());
        try {
            other.runText("late", "return 1");
            fail("used after close");
        } catch (IllegalStateException e) {
            assertTrue(e.getMessage(), e.getMessage().contains("closed"));
        }
        try {
            object.sendMessage("STRING");
            fail("the instance is gone");
        } catch (RexxException e) {
            assertTrue(e.getMessage(), e.getMessage().contains("could not be found"));
        }
    }

    @Test
    public void haltStopsTheRunningCode() throws Exception {
        try (RexxInterpreter other = RexxInterpreter.create()) {
            java.util.concurrent.CountDownLatch running = new java.util.concurrent.CountDownLatch(1);
            java.util.concurrent.atomic.AtomicReference<Object> outcome = new java.util.concurrent.atomic.AtomicReference<>();
            Thread loop = new Thread(() -> {
                try {
                    outcome.set(other.runText("loop", "use arg running; running~countDown; do forever; nop; end", running));
                } catch (RexxException e) {
                    outcome.set(e);
                }
            });
            loop.start();
            assertTrue(running.await(30, java.util.concurrent.TimeUnit.SECONDS));
            other.halt();
            loop.join(30000);
            assertTrue("the loop still runs", !loop.isAlive());
            assertTrue(String.valueOf(outcome.get()), outcome.get() instanceof RexxException);
            assertEquals("HALT", ((RexxException) outcome.get()).getCondition().sendMessage("AT", "CONDITION"));
        }
    }
}
