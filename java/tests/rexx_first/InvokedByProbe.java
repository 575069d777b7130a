package org.velmora.bsf.engines.rexx;

/** What the Java side sees of the bridge a Rexx program started: for the Rexx-first test. */
public final class InvokedByProbe {
    private InvokedByProbe() {
    }

    private static native int read(String libraryFile);

    /** "FILE VALUE": the file Java bound the bridge from and its bsfInvokedBy. */
    public static String sides() {
        System.load(System.getProperty("korvane.probe"));
        String file = NativeLibrary.loadedFrom();
        return file + " " + read(file);
    }
}
