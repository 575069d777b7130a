# parseint.py N: N calls of Integer.parseInt("42") through JPype; prints the
# elapsed seconds of the loop alone.
import sys, time
import jpype
jpype.startJVM(classpath=['/usr/share/java/org.jpype.jar'])
Integer = jpype.JClass('java.lang.Integer')
n = int(sys.argv[1])
Integer.parseInt('1')
start = time.perf_counter()
for _ in range(n):
    x = Integer.parseInt('42')
print(time.perf_counter() - start)
