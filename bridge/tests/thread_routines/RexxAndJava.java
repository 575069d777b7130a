package org.velmora.bsf.engines.rexx;

/**
 * Test stand-in for the peer class RexxAndJava: only the native methods with
 * which Java announces itself and asks for thread IDs. The JVM binds them by
 * their JNI names in the bridge library, which the class loads from the path
 * in the system property "korvane.library".
 */
final class RexxAndJava {
    static {
        System.load(System.getProperty("korvane.library"));
    }

    native int jniRegisterBSF();

    native int jniInitialize4Rexx();

    native String jniRexxGetTID();
}
