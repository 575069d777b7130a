// Test-only stand-in, not the bridge's peer class: keeps its code and proxy.
package org.velmora.bsf.engines.rexx;

public class RexxException extends Exception {
    private static final long serialVersionUID = 1L;
    public final int code;
    public final transient RexxProxy condition;

    public RexxException(int code, String message, RexxProxy condition) {
        super(message);
        this.code = code;
        this.condition = condition;
    }
}
