import java.util.function.Function;
import javax.script.Invocable;
import javax.script.ScriptEngine;
import javax.script.ScriptEngineManager;
import javax.script.ScriptException;

/** Rexx through javax.script: a binding in and out, a Rexx function as a Java Function, a Rexx error. */
public class RunRexx {
    public static void main(String[] args) throws Exception {
        ScriptEngine rexx = new ScriptEngineManager().getEngineByName("rexx");
        try {
            rexx.put("name", "Java");
            System.out.println(rexx.eval("greeting = 'Hello,' name'!'; return length(greeting)"));
            System.out.println(rexx.get("GREETING"));

            rexx.eval("::routine apply public\n  use arg text\n  return reverse(text)");
            @SuppressWarnings("unchecked")
            Function<Object, Object> reverse = ((Invocable) rexx).getInterface(Function.class);
            System.out.println(reverse.apply("stressed"));

            rexx.put(ScriptEngine.FILENAME, "broken.rex");
            try {
                rexx.eval("a = 1\nb = 0\nsay a / b");
            } catch (ScriptException e) {
                System.out.println("line " + e.getLineNumber() + ": " + e.getMessage());
            }
        } finally {
            ((AutoCloseable) rexx).close();
        }
    }
}
