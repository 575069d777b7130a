package org.velmora.bsf.engines.rexx;

import java.lang.reflect.Constructor;
import java.lang.reflect.Field;
import java.lang.reflect.InvocationHandler;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.AtomicInteger;
import org.objectweb.asm.ClassWriter;
import org.objectweb.asm.MethodVisitor;
import org.objectweb.asm.Opcodes;
import org.objectweb.asm.Type;

/**
 * Subclasses of abstract classes whose abstract methods (and those of the
 * added interfaces) go to an InvocationHandler, generated with ASM: one
 * class per (class, interfaces), defined in its own loader below the
 * class's. The class must be public and not final, with a public or
 * protected constructor without arguments; its package-private abstract
 * methods cannot be implemented from outside its package and are refused.
 * Concrete and default methods keep their Java code.
 */
final class RexxSubclasses implements Opcodes {
    private static final String PACKAGE = RexxImplementations.GENERATED_PACKAGE.replace('.', '/');
    private static final String HANDLER_FIELD = "rexx$handler";
    private static final String METHODS_FIELD = "rexx$methods";
    private static final String HANDLER = Type.getInternalName(InvocationHandler.class);
    private static final AtomicInteger COUNT = new AtomicInteger();
    private static final Map<List<Class<?>>, Constructor<?>> CACHE = new ConcurrentHashMap<>();

    private RexxSubclasses() {
    }

    static Object instantiate(Class<?> base, List<Class<?>> interfaces, InvocationHandler handler) {
        List<Class<?>> key = new ArrayList<>();
        key.add(base);
        key.addAll(interfaces);
        Constructor<?> make = CACHE.computeIfAbsent(key, k -> generate(base, interfaces));
        try {
            return make.newInstance(handler);
        } catch (InvocationTargetException e) {
            throw new IllegalStateException("the constructor of " + base.getName() + " failed", e.getCause());
        } catch (ReflectiveOperationException e) {
            throw new IllegalStateException(e);
        }
    }

    /** The handler of an object made here, or null for any other object. */
    static RexxImplementations.Handler handlerOf(Object o) {
        if (!o.getClass().getName().startsWith(PACKAGE.replace('/', '.'))) {
            return null;
        }
        try {
            Object h = o.getClass().getField(HANDLER_FIELD).get(o);
            return h instanceof RexxImplementations.Handler ? (RexxImplementations.Handler) h : null;
        } catch (ReflectiveOperationException e) {
            return null;
        }
    }

    private static Constructor<?> generate(Class<?> base, List<Class<?>> interfaces) {
        check(base);
        List<Method> methods = abstractMethods(base, interfaces);
        String name = PACKAGE + base.getSimpleName() + "$Rexx" + COUNT.incrementAndGet();
        byte[] bytes = bytecode(name, base, interfaces, methods);
        ClassLoader parent = base.getClassLoader() != null ? base.getClassLoader()
                                                           : RexxSubclasses.class.getClassLoader();
        try {
            Class<?> c = new Loader(parent).define(name.replace('/', '.'), bytes);
            Field m = c.getField(METHODS_FIELD);
            m.set(null, methods.toArray(new Method[0]));
            return c.getConstructor(InvocationHandler.class);
        } catch (ReflectiveOperationException e) {
            throw new IllegalStateException("cannot make a subclass of " + base.getName(), e);
        }
    }

    private static void check(Class<?> base) {
        int mod = base.getModifiers();
        if (!Modifier.isPublic(mod) || Modifier.isFinal(mod) || base.isPrimitive() || base.isArray()) {
            throw new IllegalArgumentException("cannot extend " + base.getName()
                + ": only a public class that is not final can be extended");
        }
        try {
            int c = base.getDeclaredConstructor().getModifiers();
            if (!Modifier.isPublic(c) && !Modifier.isProtected(c)) {
                throw new NoSuchMethodException();
            }
        } catch (NoSuchMethodException e) {
            throw new IllegalArgumentException("cannot extend " + base.getName()
                + ": it has no public or protected constructor without arguments");
        }
    }

    /** The abstract methods that base and the interfaces leave for the subclass, one per signature. */
    private static List<Method> abstractMethods(Class<?> base, List<Class<?>> interfaces) {
        Map<String, Method> concrete = new LinkedHashMap<>();
        Map<String, Method> open = new LinkedHashMap<>();
        for (Class<?> c = base; c != null; c = c.getSuperclass()) {
            for (Method m : c.getDeclaredMethods()) {
                if (m.isBridge() || m.isSynthetic() || Modifier.isStatic(m.getModifiers())
                    || Modifier.isPrivate(m.getModifiers())) {
                    continue;
                }
                String sig = signature(m);
                if (concrete.containsKey(sig) || open.containsKey(sig)) {
                    continue;  // a subclass decided it
                }
                if (Modifier.isAbstract(m.getModifiers())) {
                    open.put(sig, m);
                } else {
                    concrete.put(sig, m);
                }
            }
        }
        List<Class<?>> all = new ArrayList<>(interfaces);
        for (Class<?> c = base; c != null; c = c.getSuperclass()) {
            all.addAll(List.of(c.getInterfaces()));
        }
        for (Class<?> i : all) {
            for (Method m : i.getMethods()) {
                if (Modifier.isAbstract(m.getModifiers()) && !concrete.containsKey(signature(m))) {
                    open.putIfAbsent(signature(m), m);
                }
            }
        }
        for (Method m : open.values()) {
            int mod = m.getModifiers();
            if (!Modifier.isPublic(mod) && !Modifier.isProtected(mod)) {
                throw new IllegalArgumentException("cannot extend " + base.getName() + ": its abstract method "
                    + m.getName() + " is package-private");
            }
        }
        return new ArrayList<>(open.values());
    }

    private static String signature(Method m) {
        return m.getName() + Type.getMethodDescriptor(m);
    }

    private static byte[] bytecode(String name, Class<?> base, List<Class<?>> interfaces, List<Method> methods) {
        ClassWriter cw = new ClassWriter(ClassWriter.COMPUTE_FRAMES | ClassWriter.COMPUTE_MAXS);
        String[] names = interfaces.stream().map(Type::getInternalName).toArray(String[]::new);
        String superName = Type.getInternalName(base);
        cw.visit(V11, ACC_PUBLIC | ACC_SUPER | ACC_FINAL, name, null, superName, names);
        cw.visitField(ACC_PUBLIC | ACC_FINAL, HANDLER_FIELD, "L" + HANDLER + ";", null, null).visitEnd();
        cw.visitField(ACC_PUBLIC | ACC_STATIC, METHODS_FIELD, "[Ljava/lang/reflect/Method;", null, null).visitEnd();

        MethodVisitor init = cw.visitMethod(ACC_PUBLIC, "<init>", "(L" + HANDLER + ";)V", null, null);
        init.visitCode();
        init.visitVarInsn(ALOAD, 0);
        init.visitMethodInsn(INVOKESPECIAL, superName, "<init>", "()V", false);
        init.visitVarInsn(ALOAD, 0);
        init.visitVarInsn(ALOAD, 1);
        init.visitFieldInsn(PUTFIELD, name, HANDLER_FIELD, "L" + HANDLER + ";");
        init.visitInsn(RETURN);
        init.visitMaxs(0, 0);
        init.visitEnd();

        for (int i = 0; i < methods.size(); i++) {
            forward(cw, name, methods.get(i), i);
        }
        cw.visitEnd();
        return cw.toByteArray();
    }

    // return (R) rexx$handler.invoke(this, rexx$methods[i], new Object[] {args...});
    private static void forward(ClassWriter cw, String name, Method m, int index) {
        Class<?>[] params = m.getParameterTypes();
        MethodVisitor mv = cw.visitMethod(ACC_PUBLIC, m.getName(), Type.getMethodDescriptor(m), null, null);
        mv.visitCode();
        mv.visitVarInsn(ALOAD, 0);
        mv.visitFieldInsn(GETFIELD, name, HANDLER_FIELD, "L" + HANDLER + ";");
        mv.visitVarInsn(ALOAD, 0);
        mv.visitFieldInsn(GETSTATIC, name, METHODS_FIELD, "[Ljava/lang/reflect/Method;");
        mv.visitLdcInsn(index);
        mv.visitInsn(AALOAD);
        mv.visitLdcInsn(params.length);
        mv.visitTypeInsn(ANEWARRAY, "java/lang/Object");
        int slot = 1;
        for (int p = 0; p < params.length; p++) {
            Type t = Type.getType(params[p]);
            mv.visitInsn(DUP);
            mv.visitLdcInsn(p);
            mv.visitVarInsn(t.getOpcode(ILOAD), slot);
            box(mv, t);
            mv.visitInsn(AASTORE);
            slot += t.getSize();
        }
        mv.visitMethodInsn(INVOKEINTERFACE, HANDLER, "invoke",
                           "(Ljava/lang/Object;Ljava/lang/reflect/Method;[Ljava/lang/Object;)Ljava/lang/Object;", true);
        Type r = Type.getReturnType(m);
        if (r.getSort() == Type.VOID) {
            mv.visitInsn(POP);
            mv.visitInsn(RETURN);
        } else {
            unbox(mv, r);
            mv.visitInsn(r.getOpcode(IRETURN));
        }
        mv.visitMaxs(0, 0);
        mv.visitEnd();
    }

    private static final String[][] BOXES = {
        // sort-indexed: Type.BOOLEAN .. Type.DOUBLE
        {}, {"java/lang/Boolean", "booleanValue"}, {"java/lang/Character", "charValue"},
        {"java/lang/Byte", "byteValue"}, {"java/lang/Short", "shortValue"}, {"java/lang/Integer", "intValue"},
        {"java/lang/Float", "floatValue"}, {"java/lang/Long", "longValue"}, {"java/lang/Double", "doubleValue"},
    };

    private static void box(MethodVisitor mv, Type t) {
        if (t.getSort() > Type.DOUBLE) {
            return;
        }
        String owner = BOXES[t.getSort()][0];
        mv.visitMethodInsn(INVOKESTATIC, owner, "valueOf", "(" + t.getDescriptor() + ")L" + owner + ";", false);
    }

    private static void unbox(MethodVisitor mv, Type t) {
        if (t.getSort() > Type.DOUBLE) {
            mv.visitTypeInsn(CHECKCAST, t.getInternalName());
            return;
        }
        String[] b = BOXES[t.getSort()];
        mv.visitTypeInsn(CHECKCAST, b[0]);
        mv.visitMethodInsn(INVOKEVIRTUAL, b[0], b[1], "()" + t.getDescriptor(), false);
    }

    private static final class Loader extends ClassLoader {
        Loader(ClassLoader parent) {
            super(parent);
        }

        Class<?> define(String name, byte[] bytes) {
            return defineClass(name, bytes, 0, bytes.length);
        }
    }
}
