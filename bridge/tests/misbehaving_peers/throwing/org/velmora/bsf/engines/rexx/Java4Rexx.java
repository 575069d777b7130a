package org.velmora.bsf.engines.rexx;

/** Test stand-in for the peer class Java4Rexx whose set-up fails. */
public final class Java4Rexx {
    private Java4Rexx() {
    }

    public static void createInterface4Rexx() {
        throw new IllegalStateException("stand-in refuses to set up");
    }
}
