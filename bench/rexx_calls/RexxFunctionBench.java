import java.util.function.Function;
import org.velmora.bsf.engines.rexx.RexxInterpreter;
import org.velmora.bsf.engines.rexx.RexxProxy;

/** RexxFunctionBench CALLS: ns per Function.apply on a Rexx object (after a warm-up). */
public final class RexxFunctionBench {
    public static void main(String[] args) throws Exception {
        int calls = Integer.parseInt(args[0]);
        try (RexxInterpreter rexx = RexxInterpreter.create()) {
            RexxProxy echo = (RexxProxy) rexx.runText("echo",
                "return .echo~new\n::class echo\n::method apply\n  use arg x\n  return x\n");
            @SuppressWarnings("unchecked")
            Function<Object, Object> f = (Function<Object, Object>) rexx.implement(echo, Function.class);
            FunctionLoop.run(f, Math.min(calls, 20000));
            long ns = FunctionLoop.run(f, calls);
            System.out.printf("apply %.0f%n", (double) ns / calls);
        }
    }
}
