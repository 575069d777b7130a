// Test-only stand-in: a RexxAndJava without any of the bridge's methods, so
// that only the lookups in a class that is present fail.
package org.velmora.bsf.engines.rexx;

public class RexxAndJava {}
