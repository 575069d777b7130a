package org.velmora.bsf.engines.rexx;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import java.lang.reflect.Method;
import org.junit.Test;

/** The counts of the Java bean registry that Rexx holds come back exactly once. */
public class BeanReleaseTest {
    private static final String SUPPORT = "::requires \"BSF.CLS\"\n";

    /** A Java side that refuses to unregister one key a given number of times. */
    static final class RefusingRelease extends RexxAndJava {
        volatile String refused;
        volatile String refusal;
        volatile int refusals;

        @Override
        public String javaCallBSF(String[] a) throws Exception {
            if (a.length == 2 && "unregisterBean".equals(a[0]) && a[1].equals(refused) && refusals > 0) {
                refusals--;
                throw new IllegalStateException(refusal);
            }
            return super.javaCallBSF(a);
        }
    }

    private static String run(RexxAndJava rajo, String id, String code) throws RexxException {
        return (String) rajo.runProgram(id, RexxAndJava.RUN_TEXT, "release", code, null);
    }

    /**
     * A key whose release fails waits, and the next releases give it back
     * once; the key released meanwhile is not given back a second time (a
     * second object holds its bean, so one release too many unregisters it).
     */
    @Test
    public void aWaitingKeyThatFailsAgainIsGivenBackOnceLater() throws Exception {
        String[][] refusals = {
            {"a Java exception", "release refused"},
            {"a failure that reads like an attach error", "attach error [-2] (test)"},
        };
        for (String[] row : refusals) {
            RefusingRelease rajo = new RefusingRelease();
            rajo.jniRegisterBSF();
            String id = rajo.createInterpreterInstance();
            try {
                run(rajo, id, SUPPORT);
                int before = rajo.beansRegistered();
                String keys = run(rajo, id, "call BsfShowErrorMessage 0\n"
                    + ".local~w = .bsf~new('java.lang.Object')\n"
                    + ".local~k = .bsf~new('java.lang.Object')\n"
                    + "list = .bsf~new('java.util.ArrayList')\n"
                    + "list~add(.local~k)\n"
                    + ".local~k2 = list~get(0)   -- the same bean, a second count\n"
                    + "return .local~w~objectName .local~k~objectName\n" + SUPPORT);
                String w = keys.split(" ")[0];
                String k = keys.split(" ")[1];
                rajo.refused = w;
                rajo.refusal = row[1];
                rajo.refusals = 2;   // its own release, then its first retry
                String check = "return BSF('isBean', '" + w + "') BSF('isBean', '" + k + "')\n" + SUPPORT;
                // each object's uninit runs at the clause after the one that lets it go
                run(rajo, id, ".local~remove('W')\nnop\n.local~remove('K')\nnop\n" + check);
                assertEquals(row[0] + ": both refusals used", 0, rajo.refusals);
                assertEquals(row[0] + ": w waits, k still held by k2", "1 1", run(rajo, id, check));
                run(rajo, id, "m = .bsf~new('java.lang.Object')\ndrop m\nnop\n" + check);
                assertEquals(row[0] + ": w given back, k not twice", "0 1", run(rajo, id, check));
                run(rajo, id, ".local~remove('K2')\nnop\n" + check);
                assertEquals(row[0] + ": all given back", "0 0", run(rajo, id, check));
                assertEquals(row[0], before, rajo.beansRegistered());
            } finally {
                rajo.jniRexxTerminateInterpreterInstance(id);
            }
        }
    }

    private static final String DETAILS = "return .details~new\n"
        + "::class details\n"
        + "::method show\n"
        + "  if arg() = 0 then return 'no details'\n"
        + "  d = arg(arg())\n"
        + "  if d~methodObject~isA(.string) then return d~methodObject d~javaObject\n"
        + "  return 'wrapped'\n"
        + "::method refuse\n"
        + "  raise syntax 93.900 array ('refused')\n";

    /**
     * In an instance without the support package the keys Java registers
     * for a message's Java object and method object reach Rexx as their
     * texts; whether the message has call details, none, or fails, the
     * registry is where it started afterwards. One more count of the Java
     * object is held throughout, so a key given back twice shows too.
     */
    @Test
    public void callDetailsWithoutTheSupportPackageGiveTheirKeysBack() throws Exception {
        RexxAndJava caller = new RexxAndJava();
        caller.jniRegisterBSF();
        String id = caller.createInterpreterInstance();
        try {
            RexxProxy target = (RexxProxy) caller.runProgram(id, RexxAndJava.RUN_TEXT, "details", DETAILS, null);
            RexxAndJava rajo = target.rajo();
            Object self = new Object();
            Method method = Object.class.getMethod("hashCode");
            String held = rajo.registerBean4JNI(self);
            int before = rajo.beansRegistered();
            for (int i = 0; i < 300; i++) {
                String jo = rajo.registerBean4JNI(self);
                if (i % 3 == 1) {
                    assertEquals("no details", target.send(jo, null, "show", null, null, null));
                    continue;
                }
                String mo = rajo.registerBean4JNI(method);
                switch (i % 3) {
                    case 0:
                        assertEquals(mo + " " + jo, target.send(jo, mo, "show", "()I", null, null));
                        break;
                    default:
                        try {
                            target.send(jo, mo, "refuse", "()I", null, null);
                            fail("the method raises a condition");
                        } catch (RexxException e) {
                            assertTrue(e.getMessage(), e.getMessage().contains("refused"));
                        }
                }
            }
            assertEquals("0", caller.runProgram(id, RexxAndJava.RUN_TEXT, "local",
                                                "return .local~hasIndex('BSF')", null));
            assertEquals("registry entries after the loop", before, rajo.beansRegistered());

            // With arguments the support package is loaded for them, after
            // the call details were made: those keys are still the library's.
            String jo = rajo.registerBean4JNI(self);
            String mo = rajo.registerBean4JNI(method);
            assertEquals(mo + " " + jo, target.send(jo, mo, "show", "()I", new Object[0], null));
            assertEquals("registry entries after the support package loaded", before, rajo.beansRegistered());
            assertTrue(rajo.unregisterBean(held));
            assertEquals(before - 1, rajo.beansRegistered());
        } finally {
            caller.jniRexxTerminateInterpreterInstance(id);
        }
    }

    private static final String METHOD_OBJECT = "return .shower~new\n"
        + "::class shower\n"
        + "::method init\n"
        + "  expose seen\n"
        + "  seen = .directory~new\n"
        + "::method show\n"
        + "  expose seen\n"
        + "  d = arg(arg())\n"
        + "  m = d~methodObject\n"
        + "  if \\seen~hasIndex(m~objectName) then seen[m~objectName] = m\n"
        + "  return (seen[m~objectName] == m) m~objectName d~javaObject~objectName\n"
        + SUPPORT;

    /**
     * With the support package an instance wraps each method object once and
     * keeps that wrap: later calls get the same object and their own count
     * of the key goes back, as the Java object's does each call. Afterwards
     * the Java object is no longer registered and each method is registered
     * with exactly the one count the instance keeps (the Rexx object keeps
     * the first wrap too, so a wrap made anew for each call would show).
     */
    @Test
    public void anInstanceWrapsEachMethodObjectOnceAndEveryCallGivesItsKeysBack() throws Exception {
        RexxAndJava caller = new RexxAndJava();
        caller.jniRegisterBSF();
        String id = caller.createInterpreterInstance();
        try {
            RexxProxy target = (RexxProxy) caller.runProgram(id, RexxAndJava.RUN_TEXT, "shower", METHOD_OBJECT, null);
            RexxAndJava rajo = target.rajo();
            Object self = new Object();
            Method[] methods = {Object.class.getMethod("hashCode"), Object.class.getMethod("toString")};
            String jo = null;
            for (int i = 0; i < 200; i++) {
                jo = rajo.registerBean4JNI(self);
                String mo = rajo.registerBean4JNI(methods[i % 2]);
                String[] r = ((String) target.send(jo, mo, "show", "()I", null, null)).split(" ");
                assertEquals("call " + i + ": the wrap of the first call", "1", r[0]);
                assertEquals(BeanRegistry.bare(mo), r[1]);
                assertEquals(BeanRegistry.bare(jo), r[2]);
            }
            assertEquals("the Java object", null, rajo.lookupBean4JNI(jo));
            for (Method m : methods) {
                String key = rajo.registerBean4JNI(m);
                assertTrue(rajo.unregisterBean(key) && rajo.unregisterBean(key));
                assertEquals(m + " held once by the instance", null, rajo.lookupBean4JNI(key));
            }
        } finally {
            caller.jniRexxTerminateInterpreterInstance(id);
        }
    }
}
