package org.velmora.bsf.engines.rexx;

import java.util.concurrent.CyclicBarrier;

/**
 * Test stand-in for the peer class Java4Rexx whose VM keeps announcing
 * itself while it is destroyed: it sets up the Rexx interface on the calling
 * thread, then starts non-daemon threads that, released together, register
 * the VM and a RexxAndJava object a fixed number of times. The Rexx caller
 * unloads Java at once, so the VM's destruction waits for them.
 */
public final class Java4Rexx {
    static final int THREADS = 4;
    static final int ROUNDS = 300;

    private Java4Rexx() {
    }

    public static void createInterface4Rexx() {
        new RexxAndJava().jniInitialize4Rexx();
        CyclicBarrier start = new CyclicBarrier(THREADS);
        for (int i = 0; i < THREADS; i++) {
            Thread t = new Thread(() -> register(start), "registering-" + i);
            t.setDaemon(false);
            t.start();
        }
    }

    private static void register(CyclicBarrier start) {
        try {
            start.await();
            for (int round = 0; round < ROUNDS; round++) {
                RexxAndJava rajo = new RexxAndJava();
                rajo.jniRegisterBSF();
                rajo.jniInitialize4Rexx();
                Thread.sleep(1);
            }
        } catch (Exception e) {
            throw new IllegalStateException(e);
        }
    }
}
