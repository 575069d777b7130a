package org.velmora.bsf.engines.rexx;

import java.lang.reflect.Array;
import java.lang.reflect.Constructor;
import java.lang.reflect.Executable;
import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.StringJoiner;
import java.util.concurrent.ConcurrentHashMap;

/**
 * Chooses among overloaded methods and constructors for arguments that are
 * Rexx strings (Java Strings here), registered objects or null, and converts
 * the arguments for the chosen one. Every argument scores against its
 * parameter type; the best total wins, a tie between different parameter
 * lists is an error. Choices are cached per class, name and argument shape.
 */
final class Overloads {
    static final int SCORE_EXACT = 70;
    static final int SCORE_SUBTYPE = 60;
    static final int SCORE_STRING = 50;
    static final int SCORE_STRING_SUPERTYPE = 47;
    static final int SCORE_NULL = 20;
    /** A Rexx object where an interface is expected: Java gets an implementation sending to it. */
    static final int SCORE_REXX_INTERFACE = 15;
    static final int SCORE_OBJECT = 10;

    /**
     * A chosen method or constructor, and whether it takes its trailing
     * arguments as varargs; with its parameter types and whether it is a
     * void method, read once for every call the cache gives it to.
     */
    static final class Choice {
        final Executable executable;
        final boolean spread;
        final Class<?>[] types;
        final boolean returnsVoid;

        Choice(Executable executable, boolean spread) {
            this.executable = executable;
            this.spread = spread;
            this.types = executable.getParameterTypes();
            this.returnsVoid = executable instanceof Method && ((Method) executable).getReturnType() == void.class;
        }
    }

    /**
     * The cache key: a candidate list, which Members answers as the same
     * object for one class, kind and name, and the shape of the arguments.
     */
    private static final class CallKey {
        private final Object candidates;
        private final Object[] shape;
        private final int hash;

        CallKey(Object candidates, Object[] shape) {
            this.candidates = candidates;
            this.shape = shape;
            this.hash = System.identityHashCode(candidates) * 31 + Arrays.hashCode(shape);
        }

        @Override
        public boolean equals(Object o) {
            return o instanceof CallKey && ((CallKey) o).candidates == candidates
                && Arrays.equals(((CallKey) o).shape, shape);
        }

        @Override
        public int hashCode() {
            return hash;
        }
    }

    private static final Object NULL_SHAPE = new Object();
    private final ConcurrentHashMap<CallKey, Choice> cache = new ConcurrentHashMap<>();

    /**
     * The choice among candidates (a list Members answers) for args; null
     * when no candidate applies. Throws IllegalArgumentException on a tie,
     * naming the method name of type (a constructor when name is null).
     */
    Choice choose(List<? extends Executable> candidates, Object[] args, Class<?> type, String name) {
        Object[] shape = new Object[args.length];
        for (int i = 0; i < args.length; i++) {
            shape[i] = shape(args[i]);
        }
        CallKey shapeKey = new CallKey(candidates, shape);
        Choice cached = cache.get(shapeKey);
        if (cached != null) {
            return cached;
        }
        String what = (name == null ? "constructor" : name) + " of " + type.getName();
        Choice choice = rank(candidates, args, false, what);
        if (choice == null) {
            choice = rank(candidates, args, true, what);
        }
        if (choice != null) {
            cache.put(shapeKey, choice);
        }
        return choice;
    }

    private static Object shape(Object arg) {
        if (arg == null) {
            return NULL_SHAPE;
        }
        if (arg instanceof String) {
            return TextValue.kinds((String) arg);
        }
        return arg.getClass();
    }

    private static Choice rank(List<? extends Executable> candidates, Object[] args, boolean spread, String what) {
        int best = 0;
        List<Executable> winners = new ArrayList<>();
        for (Executable e : candidates) {
            int total = spread ? spreadTotal(e, args) : fixedTotal(e, args);
            if (total > best) {
                best = total;
                winners.clear();
                winners.add(e);
            } else if (total == best && total > 0) {
                winners.add(e);
            }
        }
        if (winners.isEmpty()) {
            return null;
        }
        if (winners.size() > 1) {
            throw new IllegalArgumentException("ambiguous call of " + what + " with " + describe(args)
                + ", candidates: " + signatures(winners));
        }
        return new Choice(winners.get(0), spread);
    }

    // Totals are offset by 1 so that a call with no arguments scores above 0.
    private static int fixedTotal(Executable e, Object[] args) {
        Class<?>[] types = e.getParameterTypes();
        if (types.length != args.length) {
            return 0;
        }
        int total = 1;
        for (int i = 0; i < args.length; i++) {
            int s = score(args[i], types[i]);
            if (s == 0) {
                return 0;
            }
            total += s;
        }
        return total;
    }

    private static int spreadTotal(Executable e, Object[] args) {
        if (!e.isVarArgs()) {
            return 0;
        }
        Class<?>[] types = e.getParameterTypes();
        int fixed = types.length - 1;
        if (args.length < fixed) {
            return 0;
        }
        Class<?> component = types[fixed].getComponentType();
        int total = 1;
        for (int i = 0; i < args.length; i++) {
            int s = score(args[i], i < fixed ? types[i] : component);
            if (s == 0) {
                return 0;
            }
            total += s;
        }
        return total;
    }

    /** The score of one argument for a parameter type; 0 when it does not fit. */
    static int score(Object arg, Class<?> type) {
        if (arg == null) {
            return type.isPrimitive() ? 0 : SCORE_NULL;
        }
        if (arg instanceof String) {
            return TextValue.score(TextValue.kinds((String) arg), type);
        }
        Class<?> c = arg.getClass();
        if (c == type || (type.isPrimitive() && c == box(type))) {
            return SCORE_EXACT;
        }
        if (type == Object.class) {
            return SCORE_OBJECT;
        }
        if (type.isAssignableFrom(c)) {
            return SCORE_SUBTYPE - Math.min(distance(c, type), 9);
        }
        if (arg instanceof RexxProxy && type.isInterface()) {
            return SCORE_REXX_INTERFACE;
        }
        return 0;
    }

    /** The number of steps from c up to its supertype target. */
    private static int distance(Class<?> c, Class<?> target) {
        List<Class<?>> level = List.of(c);
        for (int steps = 0; !level.isEmpty(); steps++) {
            List<Class<?>> next = new ArrayList<>();
            for (Class<?> k : level) {
                if (k == target) {
                    return steps;
                }
                if (k.getSuperclass() != null) {
                    next.add(k.getSuperclass());
                }
                next.addAll(Arrays.asList(k.getInterfaces()));
            }
            level = next;
        }
        return 9;
    }

    static Class<?> box(Class<?> primitive) {
        if (primitive == int.class) return Integer.class;
        if (primitive == long.class) return Long.class;
        if (primitive == double.class) return Double.class;
        if (primitive == boolean.class) return Boolean.class;
        if (primitive == char.class) return Character.class;
        if (primitive == byte.class) return Byte.class;
        if (primitive == short.class) return Short.class;
        if (primitive == float.class) return Float.class;
        return primitive;
    }

    /** One argument converted to a parameter type it fits. */
    static Object convert(Object arg, Class<?> type) {
        if (arg instanceof String) {
            return TextValue.convert((String) arg, type);
        }
        if (arg instanceof RexxProxy && type.isInterface() && !type.isInstance(arg)) {
            RexxProxy proxy = (RexxProxy) arg;
            return RexxImplementations.implement(proxy, proxy.rajo(), type);
        }
        return arg;
    }

    /** args converted for the choice's parameters, trailing ones gathered into the varargs array. */
    static Object[] convertAll(Choice choice, Object[] args) {
        Class<?>[] types = choice.types;
        Object[] out = new Object[types.length];
        int fixed = choice.spread ? types.length - 1 : types.length;
        for (int i = 0; i < fixed; i++) {
            out[i] = convert(args[i], types[i]);
        }
        if (choice.spread) {
            Class<?> component = types[fixed].getComponentType();
            Object rest = Array.newInstance(component, args.length - fixed);
            for (int i = fixed; i < args.length; i++) {
                Array.set(rest, i - fixed, convert(args[i], component));
            }
            out[fixed] = rest;
        }
        return out;
    }

    /** "(String "42", java.util.HashMap, null)" for an error text. */
    static String describe(Object[] args) {
        StringJoiner j = new StringJoiner(", ", "(", ")");
        for (Object a : args) {
            if (a == null) {
                j.add("null");
            } else if (a instanceof String) {
                j.add("String \"" + a + "\"");
            } else {
                j.add(a.getClass().getName());
            }
        }
        return j.toString();
    }

    /** "max(int,int), max(long,long)", or "none". */
    static String signatures(List<? extends Executable> executables) {
        if (executables.isEmpty()) {
            return "none";
        }
        List<String> texts = new ArrayList<>();
        for (Executable e : executables) {
            StringJoiner j = new StringJoiner(",", name(e) + "(", ")");
            for (Class<?> t : e.getParameterTypes()) {
                j.add(t.getTypeName());
            }
            texts.add(j.toString());
        }
        texts.sort(null);
        return String.join(", ", texts);
    }

    private static String name(Executable e) {
        return e instanceof Constructor ? e.getDeclaringClass().getSimpleName() : e.getName();
    }
}
