/* bsf_classpath: the VM that BSF.CLS starts has the user's CLASSPATH as
   well as the bridge's own jars (the test sets CLASSPATH to a directory
   that holds only korvanetest.Greeting). */
say .bsf~new('korvanetest.Greeting', 'Rexx')~greet
say bsf.loadClass('org.apache.bsf.BSFManager')~getName
say bsf.loadClass('java.lang.System')~getProperty('java.class.path')~pos('korvane.jar') > 0
::requires "BSF.CLS"
