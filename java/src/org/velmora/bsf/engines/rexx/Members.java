package org.velmora.bsf.engines.rexx;

import java.lang.reflect.Constructor;
import java.lang.reflect.Field;
import java.lang.reflect.Member;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashMap;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;

/**
 * The public members of a class that can be called from outside it, by
 * upper-case name, computed once per class. Methods come from the public
 * classes and interfaces of the hierarchy (in an exported package), so that
 * a public method of a non-public class is reached through the type that
 * declares it; the most derived declaration of each signature wins.
 */
final class Members {
    private static final ClassValue<Members> CACHE = new ClassValue<Members>() {
        @Override
        protected Members computeValue(Class<?> type) {
            return new Members(type);
        }
    };

    /**
     * Members of one kind by name, with the case rule applied: those of
     * exactly the given spelling when there are any, else (unless exactOnly)
     * every spelling that equals it ignoring case. Answers are remembered,
     * so one name gives the same list on every call.
     */
    static final class Index<M extends Member> {
        private final Map<String, List<M>> byUpperName;
        private final Map<String, List<M>> exactAnswers = new ConcurrentHashMap<>();
        private final Map<String, List<M>> looseAnswers = new ConcurrentHashMap<>();

        Index(List<M> members) {
            byUpperName = byName(members);
        }

        List<M> named(String name, boolean exactOnly) {
            Map<String, List<M>> answers = exactOnly ? exactAnswers : looseAnswers;
            List<M> known = answers.get(name);
            if (known == null) {
                known = lookUp(name, exactOnly);
                answers.put(name, known);
            }
            return known;
        }

        private List<M> lookUp(String name, boolean exactOnly) {
            List<M> sameLetters = byUpperName.get(upper(name));
            if (sameLetters == null) {
                return Collections.emptyList();
            }
            List<M> exact = new ArrayList<>();
            for (M m : sameLetters) {
                if (m.getName().equals(name)) {
                    exact.add(m);
                }
            }
            return Collections.unmodifiableList(exact.isEmpty() && !exactOnly ? sameLetters : exact);
        }
    }

    final Index<Method> methods;
    final Index<Method> staticMethods;
    final Index<Field> fields;
    final Index<Field> staticFields;
    final List<Constructor<?>> constructors;

    static Members of(Class<?> type) {
        return CACHE.get(type);
    }

    private Members(Class<?> type) {
        List<Method> all = callableMethods(type);
        methods = new Index<>(all);
        List<Method> statics = new ArrayList<>();
        for (Method m : all) {
            if (Modifier.isStatic(m.getModifiers())) {
                statics.add(m);
            }
        }
        staticMethods = new Index<>(statics);
        List<Field> allFields = callableFields(type);
        fields = new Index<>(allFields);
        List<Field> staticList = new ArrayList<>();
        for (Field f : allFields) {
            if (Modifier.isStatic(f.getModifiers())) {
                staticList.add(f);
            }
        }
        staticFields = new Index<>(staticList);
        constructors = isCallable(type) && !Modifier.isAbstract(type.getModifiers())
            ? List.of(type.getConstructors()) : Collections.emptyList();
    }

    private static String upper(String name) {
        return name.toUpperCase(Locale.ROOT);
    }

    private static <M extends Member> Map<String, List<M>> byName(List<M> members) {
        Map<String, List<M>> map = new HashMap<>();
        for (M m : members) {
            map.computeIfAbsent(upper(m.getName()), k -> new ArrayList<>()).add(m);
        }
        return map;
    }

    private static boolean isCallable(Class<?> type) {
        return Modifier.isPublic(type.getModifiers()) && type.getModule().isExported(type.getPackageName());
    }

    /** The class, its superclasses, then every interface, most derived first. */
    private static List<Class<?>> hierarchy(Class<?> type) {
        List<Class<?>> classes = new ArrayList<>();
        for (Class<?> c = type; c != null; c = c.getSuperclass()) {
            classes.add(c);
        }
        List<Class<?>> result = new ArrayList<>(classes);
        Set<Class<?>> seen = new HashSet<>(classes);
        ArrayDeque<Class<?>> queue = new ArrayDeque<>();
        for (Class<?> c : classes) {
            queue.addAll(Arrays.asList(c.getInterfaces()));
        }
        while (!queue.isEmpty()) {
            Class<?> i = queue.poll();
            if (seen.add(i)) {
                result.add(i);
                queue.addAll(Arrays.asList(i.getInterfaces()));
            }
        }
        if (type.isInterface() && seen.add(Object.class)) {
            result.add(Object.class);  // an interface-typed object still has Object's methods
        }
        return result;
    }

    private static List<Method> callableMethods(Class<?> type) {
        Map<String, Method> bySignature = new LinkedHashMap<>();
        for (Class<?> c : hierarchy(type)) {
            if (!isCallable(c)) {
                continue;
            }
            for (Method m : c.getDeclaredMethods()) {
                int mod = m.getModifiers();
                if (!Modifier.isPublic(mod) || m.isBridge() || m.isSynthetic()) {
                    continue;
                }
                // Static methods of interfaces and of superclasses' interfaces are
                // not inherited; only the type's own interface statics count.
                if (Modifier.isStatic(mod) && c.isInterface() && c != type) {
                    continue;
                }
                bySignature.putIfAbsent(m.getName() + Arrays.toString(m.getParameterTypes()), m);
            }
        }
        return new ArrayList<>(bySignature.values());
    }

    private static List<Field> callableFields(Class<?> type) {
        Map<String, Field> byName = new LinkedHashMap<>();
        for (Class<?> c : hierarchy(type)) {
            if (!isCallable(c)) {
                continue;
            }
            for (Field f : c.getDeclaredFields()) {
                if (Modifier.isPublic(f.getModifiers()) && !f.isSynthetic()) {
                    byName.putIfAbsent(f.getName(), f);
                }
            }
        }
        return new ArrayList<>(byName.values());
    }
}
