-- The built-in functions as String methods: the receiver takes the place of
-- the string being searched or changed.
say 'receiver first:' 'abcdef'~substr(2, 3) 'abc'~left(5, '.') 'Print'~abbrev('Pr') 'abc'~reverse 12~d2x '-3'~abs 3~max(7, 5) 'a b c'~words 'abc'~length 'abc'~verify('ab')
say 'receiver searched:' 'hello'~pos('l') 'hello'~lastpos('l') 'a b a'~wordpos('a', 2) 'banana'~countstr('an') 'banana'~changestr('an', 'AN')
say 'receiver changed:' 'abc'~insert('XY', 1) 'abcdef'~overlay('XY', 2)
