import java.util.function.Function;

/** The Java loop both sides of the benchmark run: n calls of f.apply, the elapsed nanoseconds. */
public final class FunctionLoop {
    private FunctionLoop() {
    }

    public static long run(Function<Object, Object> f, int n) {
        Object arg = "x";
        long start = System.nanoTime();
        for (int i = 0; i < n; i++) {
            if (!"x".equals(f.apply(arg))) {
                throw new IllegalStateException("apply answered something else");
            }
        }
        return System.nanoTime() - start;
    }
}
