/* Short arguments that recur reach Java as what they are: many distinct
   texts, each sent again and again among others (so that they share and
   take over each other's places among the strings the bridge keeps), texts
   that differ only in their last byte or in length, and embedded zero
   bytes. Every text must come back unchanged from String.valueOf. */
str = bsf.loadClass('java.lang.String')
bad = 0
do round = 1 to 5
  do i = 1 to 300
    t = 'k' || (i * 7919 // 1000)
    if str~valueOf(t) \== t then bad = bad + 1
  end
end
say 'distinct texts, wrong answers:' bad
texts = .array~of('ab', 'ac', 'abc', 'ab' || '00'x || 'c', 'ab' || '00'x || 'd', copies('x', 32), copies('x', 33), 'x')
bad = 0
do round = 1 to 3
  do t over texts
    if str~valueOf(t) \== t then bad = bad + 1
    if str~valueOf(t)~length \= length(t) then bad = bad + 1
  end
end
say 'near texts, wrong answers:' bad
-- the same text as two arguments, and a recurring one next to a changing one
sb = .bsf~new('java.lang.StringBuilder')
do i = 1 to 200
  x = sb~append('same')~append(i)
end
say 'appended length:' sb~length (sb~toString~left(9) == 'same1same')
::requires "BSF.CLS"
