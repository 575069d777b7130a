/* memory.rex N: N calls with a string and a BSF object as arguments, each
   answering a Java object (a new BSF object each time), on the thread that
   started the VM. Prints the last result's size. */
parse arg n
map = .bsf~new('java.util.HashMap')
list = .bsf~new('java.util.ArrayList')
do i = 1 to n
  previous = map~put('key', list)
end
say map~size
::requires "BSF.CLS"
