package org.velmora.bsf.engines.rexx;

/** An abstract class for Rexx objects to extend: one abstract method, one concrete. */
public abstract class Shape {
    public abstract double area(double scale);

    public String describe() {
        return "area " + area(2);
    }
}
