// Test-only stand-in: the type named in the RexxProxy constructor.
package org.velmora.bsf.engines.rexx;

public class RexxEngine {}
