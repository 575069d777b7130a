package org.velmora.bsf.engines.rexx;

/** An interface with a default method that a Rexx object may or may not implement. */
public interface Greeter {
    String name();

    default String greet() {
        return "hello " + name();
    }
}
