package org.velmora.bsf.engines.rexx;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertSame;
import static org.junit.Assert.assertTrue;
import static org.velmora.bsf.engines.rexx.OverloadRankingTest.answer;

import java.util.ArrayList;
import java.util.List;
import org.junit.Test;

/** The commands of javaCallBSF and the encoding of their results. */
public class ProtocolTest {
    private static final String F = "org.velmora.bsf.engines.rexx.Fixture";
    private final Protocol p = new Protocol();

    /** The bare key of an object result, failing on any other answer. */
    private String object(String... a) {
        String r = answer(p, a);
        assertTrue("an object result: " + r, r.startsWith("<O>"));
        return r.substring(3);
    }

    @Test
    public void resultsAreEncodedUnambiguously() {
        String[][] rows = {
            {"42", "invokeStatic", "java.lang.Integer", "valueOf", "42"},
            {"1", "invokeStatic", "java.lang.Boolean", "valueOf", "true"},
            {"0", "invokeStatic", "java.lang.Boolean", "parseBoolean", "no"},
            {"x", "invokeStatic", "java.lang.Character", "valueOf", "x"},
            {"2.5", "invokeStatic", "java.lang.Double", "valueOf", "2.5"},
            {"", "invokeStatic", "java.lang.String", "valueOf", ""},
            {"<S><N>", "invokeStatic", "java.lang.String", "valueOf", "<N>"},
            {"<S><x>tail", "invokeStatic", "java.lang.String", "valueOf", "<x>tail"},
            {"<x", "invokeStatic", "java.lang.String", "valueOf", "<x"},
            {"<N>", "invokeStatic", "java.lang.System", "getProperty", "no.such.property.anywhere"},
        };
        for (String[] row : rows) {
            String[] a = java.util.Arrays.copyOfRange(row, 1, row.length);
            assertEquals(String.join(" ", a), row[0], answer(p, a));
        }
        assertEquals("<N>", answer(p, "invokeStatic", "java.lang.System", "gc"));
        String fixture = object("new", F);
        assertEquals("<N>", answer(p, "invoke", fixture, "nothing"));
        assertEquals("<S><O>not a key", answer(p, "invoke", fixture, "MARKED"));
    }

    @Test
    public void objectsKeepOneKeyAndCountEachResult() {
        String list = object("new", "java.util.ArrayList");
        assertTrue(list.startsWith("java.util.ArrayList@"));
        Object bean = p.registry.lookup(list);
        assertEquals("1", answer(p, "invoke", list, "ADD", "x"));
        // The list's own answer to get(0) is a String, not an object.
        assertEquals("x", answer(p, "invoke", list, "GET", "0"));
        String[] same = {"invokeStatic", "java.util.Objects", "requireNonNull", list};
        assertEquals("<O>" + list, answer(p, same));
        assertEquals(2, p.registry.count(list));
        assertSame(bean, p.registry.lookup("<O>" + list));
        assertEquals("1", answer(p, "isBean", "<O>" + list));
        assertEquals("1", answer(p, "unregisterBean", "<O>" + list));
        assertEquals("1", answer(p, "unregisterBean", list));
        assertEquals("0", answer(p, "unregisterBean", list));
        assertEquals("0", answer(p, "isBean", list));
        assertEquals(0, p.registry.size());
    }

    @Test
    public void instanceMethodsMatchUpperCaseNamesAndObjectArguments() {
        String list = object("new", "java.util.ArrayList");
        answer(p, "invoke", list, "ADD", "b");
        answer(p, "invoke", list, "ADD", "a");
        assertEquals("2", answer(p, "invoke", list, "SIZE"));
        // A public method of a non-public class, through its interface.
        String iterator = object("invoke", list, "ITERATOR");
        assertEquals("1", answer(p, "invoke", iterator, "HASNEXT"));
        assertEquals("b", answer(p, "invoke", iterator, "NEXT"));
        String sb = object("new", "java.lang.StringBuilder", "x");
        String other = object("new", "java.lang.StringBuilder", "yz");
        object("invoke", sb, "APPEND", other);
        assertEquals("xyz", answer(p, "invoke", sb, "TOSTRING"));
    }

    @Test
    public void invokeExactNamesTheJavaSpelling() {
        String list = object("new", "java.util.ArrayList");
        assertEquals("0", answer(p, "invokeExact", list, "size"));
        assertEquals("!java.lang.NoSuchMethodException: no method SIZE of java.util.ArrayList accepts (),"
            + " candidates: none", answer(p, "invokeExact", list, "SIZE"));
        assertEquals("getURL", answer(p, "invokeStatic", F, "getURL"));
    }

    @Test
    public void classObjectsCallStaticsConstructAndAnswerTheirOwnMethods() {
        String integer = object("loadClass", "java.lang.Integer");
        assertEquals("42", answer(p, "invoke", integer, "PARSEINT", "42"));
        assertEquals("2147483647", answer(p, "invoke", integer, "MAX_VALUE"));
        assertEquals("java.lang.Integer", answer(p, "invoke", integer, "GETNAME"));
        String fixtureClass = object("loadClass", F);
        // A string argument ranks String before int: Fixture(String) it is.
        String made = object("invoke", fixtureClass, "NEW", "5");
        assertEquals("Fixture 5 3", answer(p, "invoke", made, "DESCRIBE"));
        String sized = object("new", fixtureClass, p.registry.register(Integer.valueOf(5)));
        assertEquals("Fixture initial 5", answer(p, "invoke", sized, "DESCRIBE"));
        String named = object("new", fixtureClass, "bob");
        assertEquals("Fixture bob 3", answer(p, "invoke", named, "describe"));
        assertEquals("!java.lang.NoSuchMethodException: no constructor of java.lang.Integer accepts (),"
            + " candidates: Integer(int), Integer(java.lang.String)", answer(p, "new", "java.lang.Integer"));
        assertTrue(answer(p, "loadClass", "no.such.Type").startsWith("!java.lang.ClassNotFoundException: no.such.Type"));
    }

    @Test
    public void fieldsReadAndWriteWithConversion() {
        String f = object("new", F);
        assertEquals("3", answer(p, "invoke", f, "SIZE"));
        assertEquals("3", answer(p, "getField", f, "SIZE"));
        assertEquals("<N>", answer(p, "setField", f, "SIZE", "12"));
        assertEquals("<N>", answer(p, "setField", f, "big", "3000000000"));
        assertEquals("<N>", answer(p, "setField", f, "FLAG", "1"));
        assertEquals("<N>", answer(p, "setField", f, "name", null));
        assertEquals("12 3000000000 1 <N>", answer(p, "getField", f, "size") + " " + answer(p, "getField", f, "big")
            + " " + answer(p, "getField", f, "flag") + " " + answer(p, "getField", f, "name"));
        assertEquals("!java.lang.IllegalArgumentException: field size of type int does not accept (String \"many\")",
            answer(p, "setField", f, "size", "many"));
        assertEquals("!java.lang.NoSuchFieldException: no field nosuch of " + F, answer(p, "getField", f, "nosuch"));
        assertEquals("7", answer(p, "getStaticField", F, "COUNTER"));
        assertEquals("<N>", answer(p, "setStaticField", F, "counter", "8"));
        assertEquals(8, Fixture.counter);
        Fixture.counter = 7;
        assertEquals("fixed", answer(p, "getStaticField", F, "LABEL"));
        assertEquals("!java.lang.IllegalArgumentException: field LABEL of " + F + " is final",
            answer(p, "setStaticField", F, "LABEL", "x"));
        String cls = object("loadClass", F);
        assertEquals("7", answer(p, "getField", cls, "counter"));
    }

    @Test
    public void arraysOfAnyRankAndComponentType() {
        String ints = object("createArray", "int", "3");
        assertTrue(ints.startsWith("[I@"));
        assertEquals("<N>", answer(p, "arrayPut", ints, "42", "1"));
        assertEquals("0 42 3", answer(p, "arrayGet", ints, "0") + " " + answer(p, "arrayGet", ints, "1")
            + " " + answer(p, "arrayLength", ints));
        String grid = object("createArray", "java.lang.String", "2", "3");
        assertTrue(grid.startsWith("[[Ljava.lang.String;@"));
        answer(p, "arrayPut", grid, "corner", "1", "2");
        assertEquals("corner", answer(p, "arrayGet", grid, "1", "2"));
        assertEquals("<N>", answer(p, "arrayGet", grid, "0", "0"));
        String row = object("arrayGet", grid, "1");
        assertEquals("3", answer(p, "arrayLength", row));
        String bytes = object("createArray", "byte", "2");
        assertTrue(bytes.startsWith("[B@"));
        String jagged = object("invokeStatic", F, "grid");
        assertEquals("5", answer(p, "arrayGet", jagged, "1", "2"));
        assertEquals("!java.lang.IllegalArgumentException: array element of type int does not accept (String \"x\")",
            answer(p, "arrayPut", ints, "x", "0"));
        assertTrue(answer(p, "arrayGet", ints, "3").startsWith("!java.lang.ArrayIndexOutOfBoundsException"));
        assertEquals("!java.lang.IllegalArgumentException: arrayGet: 2 indexes for an array of lower rank",
            answer(p, "arrayGet", ints, "0", "0"));
    }

    @Test
    public void theCalledCodesExceptionIsThrownUnwrapped() {
        assertEquals("!java.lang.IllegalStateException: real cause", answer(p, "invokeStatic", F, "fail", "real cause"));
        assertEquals("!java.lang.NumberFormatException: For input string: \"4x\"",
            answer(p, "invokeStatic", "java.lang.Integer", "parseInt", "4x"));
    }

    @Test
    public void beansDeclaredOrRegisteredAreLookedUp() {
        List<String> declared = new ArrayList<>();
        p.declaredBeans.put("names", declared);
        String key = object("lookupBean", "names");
        assertSame(declared, p.registry.lookup(key));
        answer(p, "unregisterBean", key);
        assertSame(declared, p.lookupBean("names"));
        String list = object("new", "java.util.ArrayList");
        assertEquals("<O>" + list, answer(p, "lookupBean", list));
        assertEquals("<N>", answer(p, "lookupBean", "nothing here"));
    }

    @Test
    public void badCommandsNameTheirFault() {
        String[][] rows = {
            {"!java.lang.IllegalArgumentException: unknown command 'frobnicate'", "frobnicate"},
            {"!java.lang.IllegalArgumentException: too few arguments, usage: invoke target, methodName [, args...]",
             "invoke", "x"},
            {"!java.lang.IllegalArgumentException: invoke: 'plain text' is no registered Java object",
             "invoke", "plain text", "size"},
            {"!java.lang.IllegalArgumentException: arrayLength: 'x' is no registered Java object", "arrayLength", "x"},
            {"!java.lang.IllegalArgumentException: 'two' is no whole number", "createArray", "int", "two"},
        };
        for (String[] row : rows) {
            assertEquals(row[0], answer(p, java.util.Arrays.copyOfRange(row, 1, row.length)));
        }
        assertEquals("!java.lang.IllegalArgumentException: no command given", answer(p));
    }
}
