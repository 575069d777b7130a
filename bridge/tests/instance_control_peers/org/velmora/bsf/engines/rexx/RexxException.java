// Test-only stand-in, not the bridge's peer class: keeps what the bridge
// passes to the constructor, so the tests can read it back.
package org.velmora.bsf.engines.rexx;

public class RexxException extends Exception {
    private static final long serialVersionUID = 1L;

    public final int code;
    public final transient RexxProxy proxy;

    public RexxException(int code, String message, RexxProxy proxy) {
        super(message);
        this.code = code;
        this.proxy = proxy;
    }
}
