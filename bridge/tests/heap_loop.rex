/* Many BSF calls with a large argument and an exported object, on a thread
   that never returns to Java in between: the Java heap is small (-Xmx64m),
   so references kept from one call to the next run it out.
   Rexx first: the arguments are the stand-ins' class directory and the
   library path, and the program starts the VM itself.  Java first: no
   arguments, a Java program runs it with jniRexxRunProgram. */
parse arg classes library
if arg() > 0 then do
  r = BsfLoadJava('-Djava.class.path='classes, '-Dkorvane.library='library, '-Xmx64m')
  if r \== 0 then do
    say 'FAIL BsfLoadJava returned' r
    exit 1
  end
end
big = copies('x', 1000000)
do i = 1 to 200
  n = BSF('length', big, .object~new)
  if n \== 1000000 then do
    say 'FAIL call' i 'answered' n
    exit 1
  end
end
say 'heap loop: 200 calls passed'
return '200 calls'

::requires "Korvane" LIBRARY
