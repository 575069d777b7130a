// Test stand-in: the engine handed to every new RexxProxy.
package org.velmora.bsf.engines.rexx;

public class RexxEngine implements org.apache.bsf.BSFEngine {
}
