/** The trivial Java method the BSF call benchmark reaches: three strings in, one out. */
public final class BenchTarget {
    private BenchTarget() {
    }

    public static String three(String a, String b, String c) {
        return a;
    }
}
