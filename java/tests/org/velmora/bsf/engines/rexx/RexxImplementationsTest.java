package org.velmora.bsf.engines.rexx;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertSame;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import java.util.ArrayList;
import java.util.Collections;
import java.util.Comparator;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.function.Function;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;

/** Rexx objects as implementations of Java interfaces and abstract classes, both ways round. */
public class RexxImplementationsTest {
    private static final String CLASSES = String.join("\n",
        "::class ByLength public",
        "::method compare",
        "  use arg a, b",
        "  return sign(length(a) - length(b))",
        "::class Counter public",
        "::method run",
        "  expose counter",
        "  counter~incrementAndGet",
        "::method init",
        "  expose counter",
        "  use arg counter",
        "::class Named public",
        "::method name",
        "  return 'Rexx'",
        "::class Polite public subclass Named",
        "::method greet",
        "  return 'good day' self~name",
        "::class Square public",
        "::method area",
        "  use arg scale",
        "  return 4 * scale",
        "::class Echo public",
        "::method apply",
        "  use arg x",
        "  return x",
        "::class Details public",
        "::method apply",
        "  use arg x, details",
        "  return details~methodName details~methodDescriptor (details~javaObject~class~id)");
    private static RexxInterpreter rexx;
    private static RexxProxy pkg;

    @BeforeClass
    public static void create() throws Exception {
        rexx = RexxInterpreter.create();
        pkg = rexx.loadPackageFromText("classes", CLASSES);
    }

    @AfterClass
    public static void close() {
        rexx.close();
    }

    private static RexxProxy make(String className, Object... args) throws Exception {
        RexxProxy c = (RexxProxy) pkg.sendMessage("FINDCLASS", className);
        return (RexxProxy) c.sendMessage("NEW", args);
    }

    @Test
    @SuppressWarnings("unchecked")
    public void aComparatorSortsAJavaList() throws Exception {
        Comparator<String> byLength = (Comparator<String>) rexx.implement(make("ByLength"), Comparator.class);
        List<String> words = new ArrayList<>(List.of("ccc", "a", "dddd", "bb"));
        Collections.sort(words, byLength);
        assertEquals(List.of("a", "bb", "ccc", "dddd"), words);
        // reversed() is a default method the Rexx class lacks: Java's own code runs, calling compare
        words.sort(byLength.reversed());
        assertEquals(List.of("dddd", "ccc", "bb", "a"), words);
    }

    @Test
    public void theMethodsOfObjectAreAnsweredInJava() throws Exception {
        RexxProxy echo = make("Echo");
        Object a = rexx.implement(echo, Function.class);
        Object b = rexx.implement(echo, Function.class);
        assertTrue(a.equals(a) && !a.equals(b));
        assertEquals(System.identityHashCode(a), a.hashCode());
        assertTrue(a.toString(), a.toString().contains("java.util.function.Function") && a.toString().contains(echo.getRexxObjectID()));
    }

    @Test
    public void defaultMethodsRunInRexxWhenItHasThemElseInJava() throws Exception {
        Greeter plain = (Greeter) rexx.implement(make("Named"), Greeter.class);
        Greeter polite = (Greeter) rexx.implement(make("Polite"), Greeter.class);
        assertEquals("hello Rexx", plain.greet());
        assertEquals("good day Rexx", polite.greet());
    }

    @Test
    @SuppressWarnings("unchecked")
    public void callsCarryTheirDetailsAndAMissingMethodIsNamed() throws Exception {
        Function<Object, Object> details = (Function<Object, Object>) rexx.implement(make("Details"), Function.class);
        assertEquals("apply (Ljava/lang/Object;)Ljava/lang/Object; BSF", details.apply("x"));
        Runnable none = (Runnable) rexx.implement(make("Echo"), Runnable.class);
        try {
            none.run();
            fail("Echo has no run method");
        } catch (UnsupportedOperationException e) {
            String m = e.getMessage();
            assertTrue(m, m.contains("java.lang.Runnable") && m.contains("run") && m.contains("ECHO"));
        }
    }

    @Test
    public void anAbstractClassIsExtended() throws Exception {
        Shape square = (Shape) rexx.implement(make("Square"), Shape.class);
        assertEquals(12.0, square.area(3), 0);
        assertEquals("area 8.0", square.describe());
        Shape again = (Shape) rexx.implement(make("Square"), Shape.class);
        assertSame(square.getClass(), again.getClass());
        // the Java object goes back to Rexx as the Rexx object it stands for
        assertEquals("SQUARE", rexx.runText("cls", "use arg s; return s~class~id", square));
    }

    @Test
    public void runnablesOnEightJavaThreadsAtOnce() throws Exception {
        AtomicInteger counter = new AtomicInteger();
        RexxProxy rexxCounter = (RexxProxy) rexx.runText("counter",
            "use arg c, pkg; return pkg~findClass('Counter')~new(c)", counter, pkg);
        assertTrue(rexxCounter != null);
        int threads = 8;
        int rounds = 25;
        CyclicBarrier start = new CyclicBarrier(threads);
        List<Thread> started = new ArrayList<>();
        List<Throwable> failures = Collections.synchronizedList(new ArrayList<>());
        for (int t = 0; t < threads; t++) {
            Runnable body = (Runnable) rexx.implement(rexxCounter, Runnable.class);
            Thread thread = new Thread(() -> {
                try {
                    start.await(30, TimeUnit.SECONDS);
                    for (int r = 0; r < rounds; r++) {
                        body.run();
                    }
                } catch (Throwable e) {
                    failures.add(e);
                }
            });
            started.add(thread);
            thread.start();
        }
        for (Thread t : started) {
            t.join(TimeUnit.SECONDS.toMillis(60));
            assertFalse("deadlock", t.isAlive());
        }
        assertEquals(failures.toString(), 0, failures.size());
        assertEquals(threads * rounds, counter.get());
    }

    @Test
    public void rexxObjectsPassedWhereJavaWantsAnInterface() throws Exception {
        String code = String.join("\n",
            "use arg pkg",
            "words = .bsf~new('java.util.ArrayList')",
            "words~add('ccc'); words~add('a'); words~add('bb')",
            "collections = bsf.loadClass('java.util.Collections')",
            "collections~sort(words, pkg~findClass('ByLength')~new)",        // a plain Rexx object
            "plain = words~toString",
            "words~add('dddd')",
            "cmp = BsfCreateRexxProxy(pkg~findClass('ByLength')~new, , 'java.util.Comparator')",
            "collections~sort(words, cmp~reversed)",
            "count = .bsf~new('java.util.concurrent.atomic.AtomicInteger')",
            "thread = .bsf~new('java.lang.Thread', pkg~findClass('Counter')~new(count))",
            "thread~start; thread~join",
            "return plain words~toString count~get",
            "::requires 'BSF.CLS'");
        assertEquals("[a, bb, ccc] [dddd, ccc, bb, a] 1", rexx.runText("rexxFirst", code, pkg));
    }
}
