// Test-only stand-in: the type RexxAndJava.getRexxEngine answers.
package org.apache.bsf;

public interface BSFEngine {}
