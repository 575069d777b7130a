package org.velmora.bsf.engines.rexx;

import static org.junit.Assert.assertEquals;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collection;
import java.util.HashMap;
import java.util.LinkedList;
import org.junit.Test;
import org.junit.runner.RunWith;
import org.junit.runners.Parameterized;
import org.junit.runners.Parameterized.Parameters;

/**
 * One row per ranking case: the invokeStatic call (an "@name" argument is a
 * registered object made for the row) and the answer, or "!" and the text of
 * the exception javaCallBSF throws.
 */
@RunWith(Parameterized.class)
public class OverloadRankingTest {
    private static final String F = "org.velmora.bsf.engines.rexx.Fixture";

    @Parameters(name = "{0}")
    public static Collection<Object[]> rows() {
        return Arrays.asList(new Object[][] {
            {"int before long and double", "num 42", "int 42"},
            {"an integer too big for int is long", "num 3000000000", "long 3000000000"},
            {"a fraction is double", "num 4.5", "double 4.5"},
            {"an exponent without fraction is an integer", "num 1E3", "int 1000"},
            {"3.0 is the integer 3", "num 3.0", "int 3"},
            {"Rexx blanks and sign", "num  +7 ", "int 7"},
            {"String before char", "text x", "String x"},
            {"String before Object", "text hello", "String hello"},
            {"char from one character", "letter x", "char x"},
            {"a digit is a number before a char", "letter 5", "double 5.0"},
            {"short before byte when both fit", "small 5", "short 5"},
            {"byte range exceeded", "small 300", "short 300"},
            {"boolean before Object", "truth true", "boolean true"},
            {"boolean from any case", "truth FALSE", "boolean false"},
            {"1 is an int before a boolean", "bit 1", "int 1"},
            {"true is only a boolean", "bit true", "boolean true"},
            {"String before CharSequence", "seq abc", "String abc"},
            {"exact class", "list @arrayList", "ArrayList"},
            {"subtype before Object", "list @linkedList", "List"},
            {"Object as the last resort", "list @hashMap", "Object"},
            {"the nearer supertype", "near @arrayList", "List"},
            {"null fits a reference, not an int", "maybe @null", "String null"},
            {"varargs gather trailing arguments", "join a b c", "a+b+c"},
            {"varargs with no trailing argument", "join a", "a+"},
            {"fixed arity before varargs", "one a", "fixed a"},
            {"varargs when no fixed arity fits", "one a b", "varargs 2"},
            {"varargs of a primitive type", "sum 1 2 3", "sum 6"},
            {"exact spelling first", "VALUE", "VALUE"},
            {"exact spelling, other member", "value", "value"},
            {"ambiguous", "pair 1 2",
             "!java.lang.IllegalArgumentException: ambiguous call of pair of " + F
                 + " with (String \"1\", String \"2\"), candidates: pair(int,java.lang.String), pair(java.lang.String,int)"},
            {"spellings that tie", "GETURL",
             "!java.lang.IllegalArgumentException: ambiguous call of GETURL of " + F
                 + " with (), candidates: getURL(), getUrl()"},
            {"no candidate", "num @hashMap",
             "!java.lang.NoSuchMethodException: no method num of " + F
                 + " accepts (java.util.HashMap), candidates: num(double), num(int), num(long)"},
            {"no method of that name", "nosuch 1",
             "!java.lang.NoSuchMethodException: no method nosuch of " + F
                 + " accepts (String \"1\"), candidates: none"},
            {"wrong arity", "num",
             "!java.lang.NoSuchMethodException: no method num of " + F
                 + " accepts (), candidates: num(double), num(int), num(long)"},
        });
    }

    private final String call;
    private final String expected;

    public OverloadRankingTest(String name, String call, String expected) {
        this.call = call;
        this.expected = expected;
    }

    @Test
    public void choosesTheBestCandidate() throws Exception {
        Protocol protocol = new Protocol();
        // The text of a row splits at single blanks; "  +7 " keeps its blanks.
        String[] words = call.startsWith("num  ") ? new String[] {"num", " +7 "} : call.split(" ");
        String[] a = new String[words.length + 2];
        a[0] = "invokeStatic";
        a[1] = F;
        a[2] = words[0];
        for (int i = 1; i < words.length; i++) {
            a[i + 2] = argument(protocol, words[i]);
        }
        assertEquals(expected, answer(protocol, a));
    }

    private static String argument(Protocol protocol, String word) {
        switch (word) {
            case "@null": return null;
            case "@arrayList": return protocol.registry.register(new ArrayList<>());
            case "@linkedList": return protocol.registry.register(new LinkedList<>());
            case "@hashMap": return protocol.registry.register(new HashMap<>());
            default: return word;
        }
    }

    static String answer(Protocol protocol, String... a) {
        try {
            return protocol.call(a);
        } catch (Exception e) {
            return "!" + e;
        }
    }
}
