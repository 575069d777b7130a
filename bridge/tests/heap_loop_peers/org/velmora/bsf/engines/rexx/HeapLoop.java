// Java first: one jniRexxRunProgram runs the loop program (args[0]), so
// the thread stays in the native method for all of its BSF calls.
package org.velmora.bsf.engines.rexx;

public final class HeapLoop {
    private HeapLoop() {}

    public static void main(String[] args) throws Exception {
        RexxAndJava rajo = new RexxAndJava();
        rajo.jniRegisterBSF();
        String instance = rajo.jniRexxCreateInterpreterInstance();
        Object result = rajo.jniRexxRunProgram(instance, 1, args[0], null, null);
        System.out.println("java first: " + result);
        if (!"200 calls".equals(result))
            System.exit(1);
    }
}
