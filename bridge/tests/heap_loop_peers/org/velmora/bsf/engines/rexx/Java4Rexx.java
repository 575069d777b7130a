// Test-only stand-in, not the bridge's peer class: sets up the Rexx
// interface on the thread that starts the VM from Rexx.
package org.velmora.bsf.engines.rexx;

public final class Java4Rexx {
    private Java4Rexx() {}

    public static void createInterface4Rexx() {
        new RexxAndJava().jniInitialize4Rexx();
    }
}
