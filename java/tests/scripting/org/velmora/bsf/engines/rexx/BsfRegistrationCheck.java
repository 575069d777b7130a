package org.velmora.bsf.engines.rexx;

import org.apache.bsf.BSFManager;

/**
 * Which class BSFManager maps "rexx" to, with korvane.jar after bsf.jar on
 * the class path ("after": ours with no code) or before it ("before":
 * Debian's entry wins until RexxEngine.registerWithBSF() is called). Every
 * extension of Rexx programs names the language "rexx" once ours is in,
 * and BSFManager runs Rexx code with it.
 * Prints "ok" or exits with a message.
 */
public final class BsfRegistrationCheck extends BSFManager {
    private static final String OURS = "org.velmora.bsf.engines.rexx.RexxEngine";

    public static void main(String[] args) throws Exception {
        if (args.length != 1 || !(args[0].equals("after") || args[0].equals("before"))) {
            fail("usage: BsfRegistrationCheck after|before");
        }
        if (args[0].equals("before")) {
            if (OURS.equals(engineClass())) {
                fail("with korvane.jar first, bsf.jar's entry should win before registering; the check proves nothing");
            }
            RexxEngine.registerWithBSF();
        }
        if (!OURS.equals(engineClass())) {
            fail("\"rexx\" maps to " + engineClass() + ", want " + OURS);
        }
        for (String ext : new String[] {"rex", "rexx", "rxj", "rxo", "rxjo", "jrexx"}) {
            String lang = BSFManager.getLangFromFilename("program." + ext);
            if (!"rexx".equals(lang)) {
                fail("program." + ext + " is language " + lang + ", want rexx");
            }
        }
        BSFManager manager = new BSFManager();
        try {
            Object sum = manager.eval("rexx", "sum.rex", 1, 1, "return 1 + 2");
            if (!"3".equals(sum)) {
                fail("BSFManager.eval answered " + sum + ", want 3");
            }
        } finally {
            manager.terminate();
        }
        System.out.println("ok");
    }

    private static Object engineClass() {
        return registeredEngines.get("rexx");
    }

    private static void fail(String why) {
        System.err.println("FAIL: " + why);
        System.exit(1);
    }
}
