/* The Rexx-first path with the real peer classes: BsfLoadJava starts the VM
   with nothing but a class path (and the probe's own library), Java binds
   to the library this interpreter loaded, and BSF runs protocol commands.
   Arguments: the class path, the probe library, the bridge library file. */
parse arg classpath probe library
failures = 0

call check 'load', BsfLoadJava('-Djava.class.path='classpath, '-Dkorvane.probe='probe), '0'
call check 'invoked by', BsfInvokedBy(), '2'
parse value BSF('invokeStatic', 'org.velmora.bsf.engines.rexx.InvokedByProbe', 'sides') with file javaSide
call check 'the file Java bound', file, library
call check 'bsfInvokedBy as Java sees it', javaSide, BsfInvokedBy()

list = BSF('new', 'java.util.ArrayList')
call check 'an object result', left(list, 23), '<O>java.util.ArrayList@'
key = substr(list, 4)
call check 'add', BSF('invoke', key, 'ADD', 'hello'), '1'
call check 'size by its upper-case name', BSF('invoke', key, 'SIZE'), '1'
call check 'element', BSF('invoke', key, 'GET', 0), 'hello'
call check 'Math.max of ints', BSF('invokeStatic', 'java.lang.Math', 'max', 3, 7), '7'
call check 'Math.max of doubles', BSF('invokeStatic', 'java.lang.Math', 'max', 3, 7.5), '7.5'
call check 'a string that looks marked', BSF('invokeStatic', 'java.lang.String', 'valueOf', '<N>'), '<S><N>'
call check 'null', BSF('invokeStatic', 'java.lang.System', 'getProperty', 'no.such.property'), '<N>'
call check 'release', BSF('unregisterBean', key), '1'
call check 'released', BSF('isBean', key), '0'
call check 'Java exception', raised('invokeStatic', 'java.lang.Integer', 'parseInt', '4x'), ,
  'Korvane/routine/BSF(), error 3: Java exception occurred: [java.lang.NumberFormatException: For input string: "4x"]'
call check 'BSF_ERROR_MESSAGE', bsf_error_message, ,
  'Korvane/routine/BSF(), error 3: Java exception occurred: [java.lang.NumberFormatException: For input string: "4x"]'

if failures > 0 then exit 1
say 'rexx_first: all checks passed'
exit 0

check: procedure expose failures
  use arg what, actual, expected
  if actual == expected then return
  say 'FAIL' what': got ['actual'] expected ['expected']'
  failures = failures + 1
  return

/* The message of the condition a BSF call raises. */
raised:
  signal on syntax name bsfRaised
  call BSF arg(1), arg(2), arg(3), arg(4)
  signal off syntax
  return 'no condition'
bsfRaised:
  return condition('O')~message

::requires "Korvane" LIBRARY
