/* bsf_interfaces: Rexx objects serving Java as implementations of its
   interfaces and abstract classes, with Rexx first. */
words = .bsf~new('java.util.ArrayList')
do w over .array~of('ccc', 'a', 'dddd', 'bb')
  words~add(w)
end
collections = bsf.loadClass('java.util.Collections')
collections~sort(words, .ByLength~new)        -- a plain Rexx object where Java wants a Comparator
say 'plain' words~toString
cmp = BsfCreateRexxProxy(.ByLength~new, , 'java.util.Comparator')
collections~sort(words, cmp~reversed)         -- reversed: Java's default method over Rexx's compare
say 'proxy' words~toString cmp~compare('xx', 'y')

-- Runnables on Java threads that call back into Rexx, and Rexx into Java
count = .bsf~new('java.util.concurrent.atomic.AtomicInteger')
threads = .array~new
do i = 1 to 4
  t = .bsf~new('java.lang.Thread', .Counter~new(count))
  t~start
  threads~append(t)
end
do t over threads
  t~join
end
say 'threads' count~get

-- an abstract class: AbstractList leaves get and size
items = BsfCreateRexxProxy(.Tens~new, , 'java.util.AbstractList')
say 'abstract' items~toString items~contains('20') items~size

-- a method the Rexx class lacks
call BsfShowErrorMessage 0
runner = BsfCreateRexxProxy(.ByLength~new, , 'java.lang.Runnable')
signal on syntax
runner~run
say 'no error'
exit
syntax:
m = condition('O')~message
say 'missing' (pos('UnsupportedOperationException', m) > 0) (pos('java.lang.Runnable.run', m) > 0) (pos('BYLENGTH', m) > 0)
exit

::requires "BSF.CLS"

::class ByLength
::method compare
  use arg a, b
  return sign(length(a) - length(b))

::class Counter
::method init
  expose count
  use arg count
::method run
  expose count
  count~incrementAndGet

::class Tens
::method get
  use arg i
  return i * 10
::method size
  return 3
