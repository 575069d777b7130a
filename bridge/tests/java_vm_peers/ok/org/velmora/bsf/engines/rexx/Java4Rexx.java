package org.velmora.bsf.engines.rexx;

/**
 * Test stand-in for the peer class Java4Rexx: sets up the Rexx interface on
 * the calling thread, as the bridge expects, and says so on standard output.
 */
public final class Java4Rexx {
    private Java4Rexx() {
    }

    public static void createInterface4Rexx() {
        RexxAndJava rajo = new RexxAndJava();
        System.out.println("peer: jniInitialize4Rexx=" + rajo.jniInitialize4Rexx()
                + " on " + Thread.currentThread().getName());
        System.out.flush();
    }
}
