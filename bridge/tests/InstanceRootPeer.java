package org.velmora.bsf.engines.rexx;

/**
 * Test stand-in for the peer class RexxAndJava: only the native method under
 * test. The JVM binds it by its JNI name in the bridge library, which the
 * class loads from the path in the system property "korvane.library".
 */
final class RexxAndJava {
    static {
        System.load(System.getProperty("korvane.library"));
    }

    native String jniGetRexxInterpreterInstanceRoot();
}
