package org.velmora.bsf.engines.rexx;

/**
 * Test stand-in for the peer class RexxAndJava: only the registration native
 * method, bound in the bridge library loaded from the path in the system
 * property "korvane.library" (the copy the Rexx runtime loaded already).
 */
final class RexxAndJava {
    static {
        System.load(System.getProperty("korvane.library"));
    }

    native int jniInitialize4Rexx();
}
