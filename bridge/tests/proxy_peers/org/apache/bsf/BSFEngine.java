// Test stand-in: the engine interface the bridge's getRexxEngine answers.
package org.apache.bsf;

public interface BSFEngine {
}
