# function.py CALLS CLASSDIR: ns per call of the same Java loop calling
# Function.apply on a Python @JImplements proxy whose apply answers its
# argument, through JPype (after a warm-up).
import sys
import jpype
from jpype import JImplements, JOverride

calls = int(sys.argv[1])
jpype.startJVM(classpath=['/usr/share/java/org.jpype.jar', sys.argv[2]])


@JImplements('java.util.function.Function')
class Echo:
    @JOverride
    def apply(self, x):
        return x


loop = jpype.JClass('FunctionLoop')
f = Echo()
loop.run(f, min(calls, 20000))
print(loop.run(f, calls) / calls)
