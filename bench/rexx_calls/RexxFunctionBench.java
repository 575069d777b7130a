import java.util.function.Function;
import org.velmora.bsf.engines.rexx.RexxInterpreter;
import org.velmora.bsf.engines.rexx.RexxProxy;

/**
 * RexxFunctionBench CALLS PROXIES: ns per Function.apply on a Rexx object
 * (after a warm-up), then the seconds to create and drop PROXIES Rexx
 * proxies and get all their releases back, with the counts.
 */
public final class RexxFunctionBench {
    public static void main(String[] args) throws Exception {
        int calls = Integer.parseInt(args[0]);
        int proxies = Integer.parseInt(args[1]);
        try (RexxInterpreter rexx = RexxInterpreter.create()) {
            RexxProxy echo = (RexxProxy) rexx.runText("echo",
                "return .echo~new\n::class echo\n::method apply\n  use arg x\n  return x\n");
            @SuppressWarnings("unchecked")
            Function<Object, Object> f = (Function<Object, Object>) rexx.implement(echo, Function.class);
            FunctionLoop.run(f, Math.min(calls, 20000));
            long ns = FunctionLoop.run(f, calls);
            System.out.printf("apply %.0f%n", (double) ns / calls);

            RexxProxy factory = (RexxProxy) rexx.runText("factory", "return .object");
            long held = RexxProxy.proxiesHeld();
            long sent = RexxProxy.releasesSent();
            long start = System.nanoTime();
            for (int i = 0; i < proxies; i++) {
                factory.sendMessage("NEW");
            }
            long deadline = System.nanoTime() + 120_000_000_000L;
            while (RexxProxy.releasesSent() < sent + proxies && System.nanoTime() < deadline) {
                System.gc();
                Thread.sleep(10);
            }
            double seconds = (System.nanoTime() - start) / 1e9;
            System.out.printf("release %d %d %d %.2f%n", proxies, RexxProxy.releasesSent() - sent,
                              RexxProxy.proxiesHeld() - held, seconds);
        }
    }
}
