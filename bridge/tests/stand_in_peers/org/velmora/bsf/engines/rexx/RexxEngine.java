// Test-only stand-in: the engine a RexxProxy is made with.
package org.velmora.bsf.engines.rexx;

import org.apache.bsf.BSFEngine;

public class RexxEngine implements BSFEngine {}
