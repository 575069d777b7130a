package org.velmora.bsf.engines.rexx;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertSame;
import static org.junit.Assert.assertTrue;

import java.io.File;
import java.util.ArrayList;
import java.util.List;
import org.apache.bsf.BSFEngine;
import org.junit.Test;

/**
 * The methods the library calls on RexxAndJava, in a JVM that loads the
 * real library: the class path holds korvane.jar and nothing names the
 * library, so it comes from the jar's own directory.
 */
public class RexxAndJavaTest {
    private final RexxAndJava rajo = new RexxAndJava();

    @Test
    public void theLibraryComesFromTheJarsDirectory() throws Exception {
        File jar = new File(RexxAndJava.class.getProtectionDomain().getCodeSource().getLocation().toURI());
        String bits = System.getProperty("sun.arch.data.model");
        assertEquals(new File(jar.getParentFile(), "libKorvane-" + bits + ".so").getPath(), NativeLibrary.loadedFrom());
        assertTrue(rajo.jniRexxGetTID().matches("[0-9]+"));
    }

    @Test
    public void beansForTheLibraryUseMarkedKeys() throws Exception {
        byte[] bytes = {1, 2};
        String key = rajo.registerBean4JNI(bytes);
        assertTrue(key, key.startsWith("<O>[B@"));
        assertSame(bytes, rajo.lookupBean4JNI(key));
        assertSame(bytes, rajo.lookupBean4JNI(key.substring(3)));
        assertSame(bytes, rajo.convFromRexx(key.substring(3)));
        assertEquals(key, rajo.makeString4Rexx(bytes));
        assertEquals("<O>" + key.substring(3), rajo.javaCallBSF(new String[] {"lookupBean", key}));
        assertTrue(rajo.unregisterBean(key));
        assertTrue(rajo.unregisterBean(key.substring(3)));
        assertTrue(rajo.unregisterBean(key));
        assertFalse(rajo.unregisterBean(key));
        assertNull(rajo.lookupBean4JNI(key));
        assertFalse(rajo.unregisterBean(null));
    }

    @Test
    public void convFromJniConvertsToTheReturnType() {
        List<String> list = new ArrayList<>();
        String key = rajo.registerBean4JNI(list);
        assertEquals(42, rajo.convFromJNI("int", "42"));
        assertEquals(Boolean.TRUE, rajo.convFromJNI("java.lang.Boolean", "1"));
        assertEquals(2.5, rajo.convFromJNI("double", "2.5"));
        assertEquals(key, rajo.convFromJNI("java.lang.String", key));
        assertSame(list, rajo.convFromJNI("java.util.List", key));
        assertEquals("text", rajo.convFromJNI("java.lang.Object", "text"));
        assertNull(rajo.convFromJNI("int", null));
    }

    @Test
    public void theEnginesDeclaredBeansAreFoundButNotReleasedByRexx() throws Exception {
        BSFEngine engine = rajo.getRexxEngine();
        assertTrue(engine instanceof RexxEngine);
        Object bean = new Object();
        rajo.declareBean("shared", bean);
        String answer = rajo.javaCallBSF(new String[] {"lookupBean", "shared"});
        assertTrue(rajo.unregisterBean(answer));
        assertSame(bean, rajo.lookupBean4JNI(rajo.javaCallBSF(new String[] {"lookupBean", "shared"})));
    }
}
