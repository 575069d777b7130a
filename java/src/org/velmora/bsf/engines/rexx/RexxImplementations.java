package org.velmora.bsf.engines.rexx;

import java.lang.invoke.MethodHandles;
import java.lang.reflect.InvocationHandler;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.lang.reflect.Proxy;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;

/**
 * Java objects that implement interfaces, or extend an abstract class, by
 * sending each call as a message to a Rexx object. Interfaces use
 * java.lang.reflect.Proxy; a class gets a generated subclass
 * ({@link RexxSubclasses}). The methods of Object are answered here; a
 * default method the Rexx object lacks runs its Java code.
 */
final class RexxImplementations {
    /** The package of the subclasses RexxSubclasses generates, as a class-name prefix. */
    static final String GENERATED_PACKAGE = "org.velmora.bsf.engines.rexx.generated.";

    private RexxImplementations() {
    }

    /**
     * The object for names given by Rexx (BsfCreateRexxProxy): class names
     * or keys of registered Class objects, null elements skipped.
     */
    static Object create(RexxProxy target, RexxAndJava rajo, Object[] names) throws ClassNotFoundException {
        List<Class<?>> types = new ArrayList<>();
        if (names != null) {
            for (Object name : names) {
                if (name != null) {
                    types.add(typeOf(rajo, name));
                }
            }
        }
        return implement(target, rajo, types.toArray(new Class<?>[0]));
    }

    private static Class<?> typeOf(RexxAndJava rajo, Object name) throws ClassNotFoundException {
        if (name instanceof Class) {
            return (Class<?>) name;
        }
        String text = name.toString();
        Object bean = rajo.lookupBean4JNI(text);
        if (bean instanceof Class) {
            return (Class<?>) bean;
        }
        ClassLoader context = Thread.currentThread().getContextClassLoader();
        try {
            return Class.forName(text, false, context != null ? context : RexxImplementations.class.getClassLoader());
        } catch (ClassNotFoundException e) {
            return Class.forName(text, false, RexxImplementations.class.getClassLoader());
        }
    }

    /** The object implementing types (interfaces, at most one class first) for target. */
    static Object implement(RexxProxy target, RexxAndJava rajo, Class<?>... types) {
        if (types.length == 0) {
            throw new IllegalArgumentException("no interface or class to implement for " + target);
        }
        Class<?> base = null;
        List<Class<?>> interfaces = new ArrayList<>();
        for (Class<?> t : types) {
            if (t.isInterface()) {
                interfaces.add(t);
            } else if (base == null && interfaces.isEmpty()) {
                base = t;
            } else {
                throw new IllegalArgumentException("only the first type may be a class, not " + t.getName());
            }
        }
        Handler handler = new Handler(target, types);
        if (base != null) {
            return RexxSubclasses.instantiate(base, interfaces, handler);
        }
        Class<?>[] array = interfaces.toArray(new Class<?>[0]);
        return Proxy.newProxyInstance(loaderSeeing(array), array, handler);
    }

    /** The RexxProxy behind an object made here, or null. */
    static RexxProxy proxyBehind(Object o) {
        Handler h = null;
        if (Proxy.isProxyClass(o.getClass())) {
            InvocationHandler ih = Proxy.getInvocationHandler(o);
            h = ih instanceof Handler ? (Handler) ih : null;
        } else if (o.getClass().getName().startsWith(GENERATED_PACKAGE)) {
            // only generated subclasses reach RexxSubclasses, whose loading needs ASM
            h = RexxSubclasses.handlerOf(o);
        }
        return h != null ? h.target : null;
    }

    /** The first loader among the interfaces' that sees them all, else this class's. */
    private static ClassLoader loaderSeeing(Class<?>[] interfaces) {
        List<ClassLoader> loaders = new ArrayList<>();
        for (Class<?> i : interfaces) {
            if (i.getClassLoader() != null) {
                loaders.add(i.getClassLoader());
            }
        }
        loaders.add(RexxImplementations.class.getClassLoader());
        for (ClassLoader l : loaders) {
            if (Arrays.stream(interfaces).allMatch(i -> sees(l, i))) {
                return l;
            }
        }
        return loaders.get(0);
    }

    private static boolean sees(ClassLoader loader, Class<?> c) {
        try {
            return Class.forName(c.getName(), false, loader) == c;
        } catch (ClassNotFoundException e) {
            return false;
        }
    }

    /** Sends the calls of one Java object to its Rexx object. */
    static final class Handler implements InvocationHandler {
        final RexxProxy target;
        private final RexxAndJava rajo;
        private final Class<?>[] types;
        // Whether the Rexx object has the method of a default method.
        private final Map<String, Boolean> rexxHas = new ConcurrentHashMap<>();

        Handler(RexxProxy target, Class<?>[] types) {
            this.target = target;
            this.rajo = target.rajo();
            this.types = types.clone();
        }

        @Override
        public Object invoke(Object self, Method method, Object[] args) throws Throwable {
            if (method.getDeclaringClass() == Object.class) {
                return objectMethod(self, method, args);
            }
            if (method.isDefault() && !rexxHas(method.getName())) {
                return DefaultMethods.invoke(self, method, args);
            }
            return send(self, method, args);
        }

        Object send(Object self, Method method, Object[] args) throws Throwable {
            Class<?> returns = method.getReturnType();
            String javaObject = rajo.registerBean4JNI(self);
            String methodObject = rajo.registerBean4JNI(method);
            Object result;
            try {
                result = target.send(javaObject, methodObject, method.getName(), descriptor(method),
                                     args == null ? new Object[0] : args,
                                     returns == void.class ? null : returns.getName());
            } catch (RexxException e) {
                if (!rexxHas(method.getName())) {
                    throw missing(method, e);
                }
                throw e;
            }
            if (returns == void.class) {
                return null;
            }
            if (result instanceof RexxProxy && returns.isInterface() && !returns.isInstance(result)) {
                return implement((RexxProxy) result, rajo, returns);
            }
            if (result == null && returns.isPrimitive()) {
                throw new IllegalStateException("the Rexx method " + method.getName() + " of " + target
                    + " returned no value for " + method.getDeclaringClass().getName() + "."
                    + method.getName() + ", which returns " + returns.getName());
            }
            return result;
        }

        private boolean rexxHas(String name) {
            return rexxHas.computeIfAbsent(name, n -> {
                try {
                    Object has = target.send("HASMETHOD", new Object[] {n}, null);
                    return "1".equals(has);
                } catch (RexxException e) {
                    return false;
                }
            });
        }

        private UnsupportedOperationException missing(Method method, RexxException cause) {
            UnsupportedOperationException e = new UnsupportedOperationException("the Rexx class " + rexxClass()
                + " has no method " + method.getName() + " for " + method.getDeclaringClass().getName() + "."
                + method.getName() + " (Rexx object " + target + ")");
            e.initCause(cause);
            return e;
        }

        private String rexxClass() {
            try {
                Object c = target.send("CLASS", new Object[0], null);
                if (c instanceof RexxProxy) {
                    try (RexxProxy rc = (RexxProxy) c) {
                        return String.valueOf(rc.sendMessage("ID"));
                    }
                }
                return String.valueOf(c);
            } catch (RexxException e) {
                return "(unknown)";
            }
        }

        private Object objectMethod(Object self, Method method, Object[] args) {
            switch (method.getName()) {
                case "equals":
                    return self == args[0];
                case "hashCode":
                    return System.identityHashCode(self);
                case "toString":
                    return "RexxImplementation" + Arrays.toString(names()) + "@"
                        + Integer.toHexString(System.identityHashCode(self)) + " for " + target;
                default:
                    throw new UnsupportedOperationException(method.toString());
            }
        }

        private String[] names() {
            return Arrays.stream(types).map(Class::getName).toArray(String[]::new);
        }
    }

    private static final Map<Method, String> DESCRIPTORS = new ConcurrentHashMap<>();

    /** The JVM descriptor of a method, "(Ljava/lang/Object;)I", made once per method. */
    static String descriptor(Method m) {
        return DESCRIPTORS.computeIfAbsent(m, RexxImplementations::describe);
    }

    private static String describe(Method m) {
        StringBuilder b = new StringBuilder("(");
        for (Class<?> p : m.getParameterTypes()) {
            b.append(descriptor(p));
        }
        return b.append(')').append(descriptor(m.getReturnType())).toString();
    }

    static String descriptor(Class<?> c) {
        if (c.isArray()) {
            return c.getName().replace('.', '/');
        }
        if (c.isPrimitive()) {
            switch (c.getName()) {
                case "int": return "I";
                case "long": return "J";
                case "double": return "D";
                case "float": return "F";
                case "boolean": return "Z";
                case "char": return "C";
                case "byte": return "B";
                case "short": return "S";
                default: return "V";
            }
        }
        return "L" + c.getName().replace('.', '/') + ";";
    }

    /** Runs a default method's own Java code on a proxy. */
    static final class DefaultMethods {
        private static final Method INVOKE_DEFAULT = invokeDefault();

        private static Method invokeDefault() {
            try {
                // Java 16 and later.
                return InvocationHandler.class.getMethod("invokeDefault", Object.class, Method.class, Object[].class);
            } catch (NoSuchMethodException e) {
                return null;
            }
        }

        static Object invoke(Object self, Method method, Object[] args) throws Throwable {
            if (INVOKE_DEFAULT != null && Proxy.isProxyClass(self.getClass())) {
                try {
                    return INVOKE_DEFAULT.invoke(null, self, method, args);
                } catch (java.lang.reflect.InvocationTargetException e) {
                    throw e.getCause();
                }
            }
            Class<?> owner = method.getDeclaringClass();
            return MethodHandles.privateLookupIn(owner, MethodHandles.lookup())
                .unreflectSpecial(method, owner).bindTo(self).invokeWithArguments(args == null ? new Object[0] : args);
        }
    }

    static boolean isAbstract(Method m) {
        return Modifier.isAbstract(m.getModifiers());
    }
}
