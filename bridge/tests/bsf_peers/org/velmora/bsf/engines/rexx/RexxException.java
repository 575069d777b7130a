// Test-only stand-in, not the bridge's peer class.
package org.velmora.bsf.engines.rexx;

public class RexxException extends Exception {
    private static final long serialVersionUID = 1L;
    public RexxException(int code, String message, RexxProxy condition) { super(message); }
}
