// Test-only stand-in: the engine a RexxProxy is made with, which knows the
// stand-in RexxAndJava that made it.
package org.velmora.bsf.engines.rexx;

import org.apache.bsf.BSFEngine;

public class RexxEngine implements BSFEngine {
    public final RexxAndJava owner;

    public RexxEngine(RexxAndJava owner) { this.owner = owner; }
}
