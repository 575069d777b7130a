// Test-only stand-in: the type named in RexxAndJava.getRexxEngine.
package org.apache.bsf;

public interface BSFEngine {}
