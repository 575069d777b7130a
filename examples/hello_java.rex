/* hello_java.rex - Rexx using Java: objects, instance and static methods, a
   static field, a Java exception caught as a SYNTAX condition, and bytes
   through a Java byte array. `make run` runs it. */
call BsfShowErrorMessage 0      -- no Java stack traces on standard error

list = .bsf~new('java.util.ArrayList')
list~add('Rexx')
list~add('Java')
say 'ArrayList:' list~toString 'size' list~size

map = .bsf~new('java.util.HashMap')
map~put('greeting', 'Hello')
map~put('list', list)
say 'HashMap:' map~get('greeting')',' map~get('list')~get(1)'!'

math = bsf.loadClass('java.lang.Math')
say 'Math.max(3, 7):' math~max(3, 7) ' Math.PI:' math~PI
say 'Integer.MAX_VALUE:' bsf.loadClass('java.lang.Integer')~MAX_VALUE

signal on syntax
say bsf.loadClass('java.lang.Integer')~parseInt('forty-two')
say 'not reached'
syntax:
say 'Caught:' condition('O')~message

bytes = BsfRawBytes('Korvane' || '00ff'x)   -- a Java byte[] from Rexx bytes
say 'byte[] length' bytes~length 'back:' c2x(BsfRawBytes(bytes))
exit 0

::requires "BSF.CLS"
