/* parseint.rex N: N calls of Integer.parseInt("42") through BSF.CLS; prints
   the elapsed seconds of the loop alone. */
parse arg n
int = bsf.loadClass("java.lang.Integer")   -- the VM is up, the class loaded
x = int~parseInt("1")
call time 'R'
do n
  x = bsf.loadClass('java.lang.Integer')~parseInt('42')
end
say time("E")
::requires "BSF.CLS"
