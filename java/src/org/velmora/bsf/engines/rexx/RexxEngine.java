package org.velmora.bsf.engines.rexx;

import org.apache.bsf.BSFDeclaredBean;
import org.apache.bsf.BSFException;
import org.apache.bsf.BSFManager;
import org.apache.bsf.util.BSFEngineImpl;

/**
 * The Rexx engine of the Bean Scripting Framework, tied to one RexxAndJava.
 * Declared beans go to that object's table, where Rexx finds them with
 * bsf.lookupBean. Running Rexx code through the engine is not available yet.
 */
public class RexxEngine extends BSFEngineImpl {
    private final RexxAndJava rexxAndJava;

    RexxEngine(RexxAndJava rexxAndJava) {
        this.rexxAndJava = rexxAndJava;
    }

    /** The RexxAndJava that proxies made for this engine send their messages through. */
    RexxAndJava rexxAndJava() {
        return rexxAndJava;
    }

    @Override
    public void declareBean(BSFDeclaredBean bean) {
        rexxAndJava.declareBean(bean.name, bean.bean);
    }

    @Override
    public void undeclareBean(BSFDeclaredBean bean) {
        rexxAndJava.undeclareBean(bean.name);
    }

    @Override
    public Object call(Object object, String name, Object[] args) throws BSFException {
        throw notYet();
    }

    @Override
    public Object eval(String source, int line, int column, Object script) throws BSFException {
        throw notYet();
    }

    private static BSFException notYet() {
        return new BSFException(BSFException.REASON_UNSUPPORTED_FEATURE,
            "running Rexx code through the BSF engine is not available yet");
    }

    /** The extensions of Rexx programs, as the jar's Languages.properties maps them. */
    static final String[] EXTENSIONS = {"rex", "rexx", "rxj", "rxo", "rxjo", "jrexx"};

    /**
     * Makes "rexx" this engine in every BSFManager of this class loader. Only
     * needed when korvane.jar comes before bsf.jar on the class path: the
     * manager reads each Languages.properties in class-path order and the
     * last entry for a language wins, so with korvane.jar after bsf.jar the
     * jar's own entry already does this.
     */
    public static void registerWithBSF() {
        BSFManager.registerScriptingEngine("rexx", RexxEngine.class.getName(), EXTENSIONS.clone());
    }
}
