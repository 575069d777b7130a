package org.velmora.bsf.engines.rexx;

/**
 * Test stand-in for the peer class RexxAndJava: the two registration native
 * methods, bound in the bridge library loaded from the path in the system
 * property "korvane.library".
 */
final class RexxAndJava {
    static {
        System.load(System.getProperty("korvane.library"));
    }

    native int jniRegisterBSF();

    native int jniInitialize4Rexx();
}
