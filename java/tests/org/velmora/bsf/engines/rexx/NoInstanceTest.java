package org.velmora.bsf.engines.rexx;

import static org.junit.Assert.assertEquals;

import org.junit.Test;

/** In a JVM where no interpreter instance exists yet, a release has nowhere to go. */
public class NoInstanceTest {
    @Test
    public void releaseWithoutAnInstance() {
        RexxAndJava rajo = new RexxAndJava();
        rajo.jniRegisterBSF();
        assertEquals(-100, rajo.jniUnregisterRexxObject("1"));
    }
}
