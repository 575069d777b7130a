package org.velmora.bsf.engines.rexx;

import java.lang.reflect.Array;
import java.lang.reflect.Constructor;
import java.lang.reflect.Executable;
import java.lang.reflect.Field;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

/**
 * Runs the commands of javaCallBSF (java/PROTOCOL.md): element 0 names the
 * command, the rest are its arguments as text or registry keys. Answers the
 * result in the protocol's encoding; a failure is thrown, the called code's
 * own exception unwrapped.
 */
final class Protocol {
    static final String NULL_RESULT = "<N>";
    static final String STRING_MARKER = "<S>";

    private static final Overloads OVERLOADS = new Overloads();

    final BeanRegistry registry = new BeanRegistry();
    final Map<String, Object> declaredBeans = new ConcurrentHashMap<>();
    // Classes by loader and name, so that a loop does not search for its class on every call.
    private final Map<List<Object>, Class<?>> classes = new ConcurrentHashMap<>();

    String call(String[] a) throws Exception {
        if (a == null || a.length == 0 || a[0] == null) {
            throw new IllegalArgumentException("no command given");
        }
        String command = a[0].toLowerCase(Locale.ROOT);
        switch (command) {
            case "new":
                need(a, 2, "new className [, args...]");
                return encode(construct(classOf(a[1]), args(a, 2)));
            case "invoke":
            case "invokeexact":
                need(a, 3, a[0] + " target, methodName [, args...]");
                return invoke(object(a[1], a[0]), text(a[2], a[0]), args(a, 3), command.equals("invokeexact"));
            case "invokestatic":
                need(a, 3, "invokeStatic className, methodName [, args...]");
                return invokeStatic(classOf(a[1]), text(a[2], a[0]), args(a, 3));
            case "getfield":
                need(a, 3, "getField target, fieldName");
                return encode(getField(object(a[1], a[0]), text(a[2], a[0])));
            case "setfield":
                need(a, 4, "setField target, fieldName, value");
                setField(object(a[1], a[0]), text(a[2], a[0]), resolve(a[3]));
                return NULL_RESULT;
            case "getstaticfield":
                need(a, 3, "getStaticField className, fieldName");
                return encode(readField(staticField(classOf(a[1]), text(a[2], a[0])), null));
            case "setstaticfield":
                need(a, 4, "setStaticField className, fieldName, value");
                writeField(staticField(classOf(a[1]), text(a[2], a[0])), null, resolve(a[3]));
                return NULL_RESULT;
            case "loadclass":
                need(a, 2, "loadClass className");
                return encode(classOf(a[1]));
            case "createarray":
                need(a, 3, "createArray componentType, dim1 [, dim2 ...]");
                return encode(Array.newInstance(componentType(a[1]), indexes(a, 2)));
            case "arrayget":
                need(a, 3, "arrayGet array, index1 [, index2 ...]");
                return arrayGet(array(a[1], a[0]), indexes(a, 2));
            case "arrayput":
                need(a, 4, "arrayPut array, value, index1 [, index2 ...]");
                arrayPut(array(a[1], a[0]), resolve(a[2]), indexes(a, 3));
                return NULL_RESULT;
            case "arraylength":
                need(a, 2, "arrayLength array");
                return Integer.toString(Array.getLength(array(a[1], a[0])));
            case "lookupbean":
                need(a, 2, "lookupBean name");
                return encode(lookupBean(a[1]));
            case "unregisterbean":
                need(a, 2, "unregisterBean key");
                return a[1] != null && registry.unregister(a[1]) ? "1" : "0";
            case "isbean":
                need(a, 2, "isBean key");
                return a[1] != null && registry.contains(a[1]) ? "1" : "0";
            default:
                throw new IllegalArgumentException("unknown command '" + a[0] + "'");
        }
    }

    /** A result in the protocol's encoding; an object is registered (count + 1). */
    String encode(Object result) {
        if (result == null) {
            return NULL_RESULT;
        }
        String text;
        if (result instanceof String || isBoxedNumber(result)) {
            text = result.toString();
        } else if (result instanceof Boolean) {
            text = (Boolean) result ? "1" : "0";
        } else if (result instanceof Character) {
            text = result.toString();
        } else {
            return BeanRegistry.OBJECT_MARKER + registry.register(result);
        }
        return looksMarked(text) ? STRING_MARKER + text : text;
    }

    /** A box of a primitive number; other Numbers (AtomicInteger, BigDecimal) are objects. */
    static boolean isBoxedNumber(Object o) {
        Class<?> c = o.getClass();
        return c == Integer.class || c == Long.class || c == Double.class || c == Float.class
            || c == Short.class || c == Byte.class;
    }

    static boolean looksMarked(String text) {
        return text.length() >= 3 && text.charAt(0) == '<' && text.charAt(2) == '>';
    }

    /** The object an argument stands for: a registered object, null, or the text itself. */
    Object resolve(String arg) {
        if (arg == null) {
            return null;
        }
        // Every key holds an "@"; other text need not be looked up.
        Object bean = arg.indexOf('@') >= 0 ? registry.lookup(arg) : null;
        return bean != null ? bean : arg;
    }

    Object lookupBean(String name) {
        if (name == null) {
            return null;
        }
        Object declared = declaredBeans.get(name);
        return declared != null ? declared : registry.lookup(name);
    }

    private Object[] args(String[] a, int from) {
        Object[] out = new Object[a.length - from];
        for (int i = from; i < a.length; i++) {
            out[i - from] = resolve(a[i]);
        }
        return out;
    }

    private static void need(String[] a, int count, String usage) {
        if (a.length < count) {
            throw new IllegalArgumentException("too few arguments, usage: " + usage);
        }
    }

    private static String text(String arg, String command) {
        if (arg == null) {
            throw new IllegalArgumentException(command + ": a name is missing");
        }
        return arg;
    }

    private Object object(String arg, String command) {
        Object o = resolve(arg);
        if (o == null || o instanceof String) {
            throw new IllegalArgumentException(command + ": '" + arg + "' is no registered Java object");
        }
        return o;
    }

    private Object array(String arg, String command) {
        Object o = object(arg, command);
        if (!o.getClass().isArray()) {
            throw new IllegalArgumentException(command + ": " + o.getClass().getName() + " is no array");
        }
        return o;
    }

    /** The class a name or a registered Class object stands for. */
    Class<?> classOf(String arg) throws ClassNotFoundException {
        Object o = resolve(arg);
        if (o instanceof Class) {
            return (Class<?>) o;
        }
        if (!(o instanceof String)) {
            throw new IllegalArgumentException("'" + arg + "' is no class name");
        }
        ClassLoader loader = Thread.currentThread().getContextClassLoader();
        if (loader == null) {
            loader = Protocol.class.getClassLoader();
        }
        List<Object> key = List.of(loader, o);
        Class<?> known = classes.get(key);
        if (known == null) {
            known = Class.forName((String) o, true, loader);
            classes.put(key, known);
        }
        return known;
    }

    private Class<?> componentType(String arg) throws ClassNotFoundException {
        switch (arg == null ? "" : arg) {
            case "int": return int.class;
            case "long": return long.class;
            case "double": return double.class;
            case "float": return float.class;
            case "short": return short.class;
            case "byte": return byte.class;
            case "char": return char.class;
            case "boolean": return boolean.class;
            default: return classOf(arg);
        }
    }

    private static int[] indexes(String[] a, int from) {
        int[] out = new int[a.length - from];
        for (int i = from; i < a.length; i++) {
            if (a[i] == null || (TextValue.kinds(a[i]) & TextValue.INT) == 0) {
                throw new IllegalArgumentException("'" + a[i] + "' is no whole number");
            }
            out[i - from] = (Integer) TextValue.convert(a[i], int.class);
        }
        return out;
    }

    // ---- methods and constructors

    private Object construct(Class<?> type, Object[] args) throws Exception {
        List<Constructor<?>> candidates = Members.of(type).constructors;
        Overloads.Choice choice = candidates.isEmpty() ? null
            : OVERLOADS.choose(candidates, args, type, null);
        if (choice == null) {
            throw new NoSuchMethodException("no constructor of " + type.getName() + " accepts "
                + Overloads.describe(args) + ", candidates: " + Overloads.signatures(candidates));
        }
        return call(choice, null, args);
    }

    private String invoke(Object target, String name, Object[] args, boolean exact) throws Exception {
        List<Method> statics = List.of();
        if (target instanceof Class) {
            Class<?> type = (Class<?>) target;
            statics = Members.of(type).staticMethods.named(name, exact);
            Overloads.Choice choice = choose(type, name, statics, args);
            if (choice != null) {
                return result(choice, null, args);
            }
            if (args.length == 0) {
                List<Field> fields = Members.of(type).staticFields.named(name, exact);
                if (!fields.isEmpty()) {
                    return encode(readField(single(fields, type, name), null));
                }
            }
            if (exact ? name.equals("new") : name.equalsIgnoreCase("new")) {
                return encode(construct(type, args));
            }
        }
        Class<?> type = target.getClass();
        List<Method> methods = Members.of(type).methods.named(name, exact);
        Overloads.Choice choice = choose(type, name, methods, args);
        if (choice != null) {
            return result(choice, target, args);
        }
        if (methods.isEmpty() && args.length == 0) {
            List<Field> fields = Members.of(type).fields.named(name, exact);
            if (!fields.isEmpty()) {
                return encode(readField(single(fields, type, name), target));
            }
        }
        // Only a failed call lists what it tried.
        List<Executable> tried = new ArrayList<>(statics);
        tried.addAll(methods);
        throw noMethod(name, target instanceof Class ? (Class<?>) target : type, args, tried);
    }

    private String invokeStatic(Class<?> type, String name, Object[] args) throws Exception {
        List<Method> statics = Members.of(type).staticMethods.named(name, false);
        Overloads.Choice choice = choose(type, name, statics, args);
        if (choice == null) {
            throw noMethod(name, type, args, statics);
        }
        return result(choice, null, args);
    }

    private static Overloads.Choice choose(Class<?> type, String name, List<? extends Executable> candidates,
                                           Object[] args) {
        if (candidates.isEmpty()) {
            return null;
        }
        return OVERLOADS.choose(candidates, args, type, name);
    }

    private static NoSuchMethodException noMethod(String name, Class<?> type, Object[] args,
                                                  List<? extends Executable> candidates) {
        return new NoSuchMethodException("no method " + name + " of " + type.getName() + " accepts "
            + Overloads.describe(args) + ", candidates: " + Overloads.signatures(candidates));
    }

    private String result(Overloads.Choice choice, Object target, Object[] args) throws Exception {
        Object r = call(choice, target, args);
        return choice.returnsVoid ? NULL_RESULT : encode(r);
    }

    /** Calls the choice; the called code's exception comes out as it was thrown. */
    private static Object call(Overloads.Choice choice, Object target, Object[] args) throws Exception {
        Object[] converted = Overloads.convertAll(choice, args);
        try {
            if (choice.executable instanceof Constructor) {
                return ((Constructor<?>) choice.executable).newInstance(converted);
            }
            return ((Method) choice.executable).invoke(target, converted);
        } catch (InvocationTargetException wrapped) {
            throw rethrow(wrapped.getCause());
        }
    }

    private static Exception rethrow(Throwable cause) {
        if (cause instanceof Error) {
            throw (Error) cause;
        }
        if (cause instanceof Exception) {
            return (Exception) cause;
        }
        return new RuntimeException(cause);
    }

    // ---- fields

    private static Field single(List<Field> fields, Class<?> type, String name) {
        if (fields.size() > 1) {
            List<String> names = new ArrayList<>();
            for (Field f : fields) {
                names.add(f.getName());
            }
            names.sort(null);
            throw new IllegalArgumentException("ambiguous field " + name + " of " + type.getName()
                + ", candidates: " + String.join(", ", names));
        }
        return fields.get(0);
    }

    private static Field field(Object target, String name) throws NoSuchFieldException {
        Class<?> type = target.getClass();
        List<Field> fields = Members.of(type).fields.named(name, false);
        if (!fields.isEmpty()) {
            return single(fields, type, name);
        }
        if (target instanceof Class) {
            return staticField((Class<?>) target, name);
        }
        throw new NoSuchFieldException("no field " + name + " of " + type.getName());
    }

    private static Field staticField(Class<?> type, String name) throws NoSuchFieldException {
        List<Field> fields = Members.of(type).staticFields.named(name, false);
        if (fields.isEmpty()) {
            throw new NoSuchFieldException("no field " + name + " of " + type.getName());
        }
        return single(fields, type, name);
    }

    private static Object getField(Object target, String name) throws Exception {
        Field f = field(target, name);
        return readField(f, Modifier.isStatic(f.getModifiers()) ? null : target);
    }

    private static void setField(Object target, String name, Object value) throws Exception {
        Field f = field(target, name);
        writeField(f, Modifier.isStatic(f.getModifiers()) ? null : target, value);
    }

    private static Object readField(Field f, Object target) throws IllegalAccessException {
        return f.get(target);
    }

    private static void writeField(Field f, Object target, Object value) throws IllegalAccessException {
        if (Modifier.isFinal(f.getModifiers())) {
            throw new IllegalArgumentException("field " + f.getName() + " of "
                + f.getDeclaringClass().getName() + " is final");
        }
        f.set(target, fitted(value, f.getType(), "field " + f.getName()));
    }

    /** value converted to type, or an error naming what it was meant for. */
    private static Object fitted(Object value, Class<?> type, String what) {
        if (Overloads.score(value, type) == 0) {
            throw new IllegalArgumentException(what + " of type " + type.getTypeName() + " does not accept "
                + Overloads.describe(new Object[] {value}));
        }
        return Overloads.convert(value, type);
    }

    // ---- arrays

    private String arrayGet(Object array, int[] indexes) {
        Object element = array;
        for (int index : indexes) {
            if (element == null || !element.getClass().isArray()) {
                throw new IllegalArgumentException("arrayGet: " + indexes.length + " indexes for an array of lower rank");
            }
            element = Array.get(element, index);
        }
        return encode(element);
    }

    private static void arrayPut(Object array, Object value, int[] indexes) {
        Object row = array;
        for (int i = 0; i < indexes.length - 1; i++) {
            row = Array.get(row, indexes[i]);
            if (row == null || !row.getClass().isArray()) {
                throw new IllegalArgumentException("arrayPut: " + indexes.length + " indexes for an array of lower rank");
            }
        }
        Class<?> component = row.getClass().getComponentType();
        Array.set(row, indexes[indexes.length - 1], fitted(value, component, "array element"));
    }

}
