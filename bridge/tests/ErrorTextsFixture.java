/**
 * Throwers for the Java exception texts: a plain exception with a message,
 * and two whose toString() gives no text.
 */
public final class ErrorTextsFixture {
    private ErrorTextsFixture() {}

    /** toString() itself throws. */
    static final class ThrowingToString extends RuntimeException {
        private static final long serialVersionUID = 1L;

        @Override
        public String toString() {
            throw new IllegalStateException("no text");
        }
    }

    /** toString() answers null. */
    static final class NullToString extends RuntimeException {
        private static final long serialVersionUID = 1L;

        @Override
        public String toString() {
            return null;
        }
    }

    public static void boom() {
        throw new RuntimeException("boom");
    }

    public static void throwingToString() {
        throw new ThrowingToString();
    }

    public static void nullToString() {
        throw new NullToString();
    }
}
