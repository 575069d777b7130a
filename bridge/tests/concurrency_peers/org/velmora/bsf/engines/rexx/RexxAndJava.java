// Test-only stand-in, not the bridge's peer class: announces itself through
// the registration native methods and answers every BSF command with "ok",
// so that many threads can call it at once.
package org.velmora.bsf.engines.rexx;

public class RexxAndJava {
    static {
        System.load(System.getProperty("korvane.library"));
    }

    public String javaCallBSF(String[] arguments) {
        return "ok";
    }

    native int jniRegisterBSF();

    native int jniInitialize4Rexx();
}
