package org.velmora.bsf.engines.rexx;

/**
 * A failure on the Rexx side reported to Java: code 0 for a failure the
 * bridge detected, 100 for one the interpreter reported, with a proxy for
 * the Rexx condition object when there is one.
 */
public class RexxException extends Exception {
    private static final long serialVersionUID = 1L;

    private final int code;
    private final transient RexxProxy condition;

    public RexxException(int code, String message, RexxProxy condition) {
        super(message);
        this.code = code;
        this.condition = condition;
    }

    public int getCode() {
        return code;
    }

    /** The proxy of the Rexx condition object, or null. */
    public RexxProxy getCondition() {
        return condition;
    }
}
