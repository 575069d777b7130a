package org.velmora.bsf.engines.rexx;

import java.util.ArrayList;
import java.util.Collection;
import java.util.List;

/** Overloads, fields and a throwing method for the protocol tests; each method names itself. */
public class Fixture {
    public static int counter = 7;
    public static final String LABEL = "fixed";
    public int size = 3;
    public String name = "initial";
    public long big;
    public boolean flag;

    public Fixture() {
    }

    public Fixture(int n) {
        size = n;
    }

    public Fixture(String name) {
        this.name = name;
    }

    public static String num(int x) { return "int " + x; }
    public static String num(long x) { return "long " + x; }
    public static String num(double x) { return "double " + x; }

    public static String text(String s) { return "String " + s; }
    public static String text(Object o) { return "Object " + o; }
    public static String text(char c) { return "char " + c; }

    public static String letter(char c) { return "char " + c; }
    public static String letter(double d) { return "double " + d; }

    public static String small(byte b) { return "byte " + b; }
    public static String small(short s) { return "short " + s; }

    public static String truth(boolean b) { return "boolean " + b; }
    public static String truth(Object o) { return "Object " + o; }

    public static String bit(boolean b) { return "boolean " + b; }
    public static String bit(int i) { return "int " + i; }

    public static String seq(CharSequence s) { return "CharSequence " + s; }
    public static String seq(String s) { return "String " + s; }

    public static String list(ArrayList<?> l) { return "ArrayList"; }
    public static String list(List<?> l) { return "List"; }
    public static String list(Object o) { return "Object"; }

    public static String near(Collection<?> c) { return "Collection"; }
    public static String near(List<?> l) { return "List"; }

    public static String maybe(String s) { return "String " + s; }
    public static String maybe(int i) { return "int " + i; }

    public static String join(String head, String... rest) { return head + "+" + String.join("+", rest); }
    public static String one(String s) { return "fixed " + s; }
    public static String one(String... s) { return "varargs " + s.length; }
    public static String sum(int... values) {
        int total = 0;
        for (int v : values) {
            total += v;
        }
        return "sum " + total;
    }

    public static String pair(int a, String b) { return "int,String"; }
    public static String pair(String a, int b) { return "String,int"; }

    public static String value() { return "value"; }
    public static String VALUE() { return "VALUE"; }
    public static String getUrl() { return "getUrl"; }
    public static String getURL() { return "getURL"; }

    public String describe() { return "Fixture " + name + " " + size; }
    public void touch() { size++; }
    public Object nothing() { return null; }
    public String marked() { return "<O>not a key"; }

    public static void fail(String message) {
        throw new IllegalStateException(message);
    }

    public static int[][] grid() {
        return new int[][] {{1, 2}, {3, 4, 5}};
    }
}
