package org.velmora.bsf.engines.rexx;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertSame;

import java.util.ArrayList;
import java.util.List;
import org.junit.Test;

/**
 * Java using Rexx with no ASM on the class path: only generating subclasses
 * of classes needs it, not passing Java objects or implementing interfaces.
 */
public class WithoutAsmTest {
    @Test
    public void javaObjectsAndInterfacesNeedNoAsm() throws Exception {
        try (RexxInterpreter rexx = RexxInterpreter.create()) {
            List<String> list = new ArrayList<>();
            assertSame(list, rexx.runText("echo", "use arg l; l~add('x'); return l", list));
            assertEquals(List.of("x"), list);
            RexxProxy counter = (RexxProxy) rexx.runText("make",
                "return .counter~new\n::class counter\n::attribute n\n::method init; expose n; n = 0\n"
                + "::method run; expose n; n = n + 1");
            Runnable r = (Runnable) rexx.implement(counter, Runnable.class);
            r.run();
            r.run();
            assertEquals("2", counter.sendMessage("n"));
        }
    }
}
