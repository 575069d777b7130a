package org.velmora.bsf.engines.rexx;

/**
 * Where a Rexx program that started this VM (BsfLoadJava) enters Java.
 */
public final class Java4Rexx {
    private Java4Rexx() {
    }

    /**
     * Makes the Java side of the bridge for the calling thread: a new
     * RexxAndJava that announces itself to the library (jniInitialize4Rexx),
     * which keeps it as the thread's way into Java.
     */
    public static void createInterface4Rexx() {
        new RexxAndJava().jniInitialize4Rexx();
    }
}
