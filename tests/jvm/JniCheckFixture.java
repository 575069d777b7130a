/**
 * Native cases for the JVM launcher's own tests, one native method each in
 * libjnicheckfixture. run(name) serves both ways in: main() for a JVM started
 * by the java launcher, a static call for a JVM created by native code.
 */
public final class JniCheckFixture {
    static {
        System.loadLibrary("jnicheckfixture");
    }

    /** Returns text reversed, using JNI only as -Xcheck:jni accepts. */
    private static native String reverse(String text);

    /** Throws, makes one more JNI call with the exception pending, then clears it. */
    private static native void callWithExceptionPending();

    /** Runs one case; returns the process exit status it stands for. */
    public static int run(String name) {
        switch (name) {
            case "clean":
                return expectReversed("Korvane", "enavroK") + expectReversed("", "");
            case "exception-pending":
                callWithExceptionPending();
                return 0;
            default:
                System.err.println("JniCheckFixture: unknown case " + name);
                return 2;
        }
    }

    private static int expectReversed(String text, String expected) {
        String actual = reverse(text);
        if (expected.equals(actual)) {
            return 0;
        }
        System.err.println("JniCheckFixture: reverse(\"" + text + "\") gave \"" + actual + "\"");
        return 1;
    }

    public static void main(String[] args) {
        System.exit(run(args.length == 1 ? args[0] : ""));
    }
}
