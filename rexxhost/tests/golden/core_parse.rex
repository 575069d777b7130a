/* PARSE templates: word splitting, string and positional patterns, and a
   source that is taken apart in the variable it came from. */
s = 'REstructured eXtended eXecutor'
parse var s v1 3 junk 'X' v2 +1 junk 'X' v3 +1 junk; call show 'relative after a match', v1, v2, v3
parse value 'abcdef' with x 'c' y +2 z;        call show "'c' y +2", x, y, z
parse value 'abcdef' with x 'cd' y +1 z;       call show "'cd' y +1 (inside the match)", x, y, z
parse value 'abcdef' with x 'c' y -1 z;        call show "'c' y -1 (backwards)", x, y, z
parse value 'abcdef' with x 'c' y +0 z;        call show "'c' y +0", x, y, z
parse value 'abcdef' with x 'c' y 5 z;         call show "'c' y 5 (absolute counts from the end of the match)", x, y, z
parse value 'abcdef' with x 'cd' y 3 z;        call show "'cd' y 3 (absolute before the match end)", x, y, z
parse value 'abcdef' with x 'cd' +3 y;         call show "'cd' +3 y", x, y
parse value 'abcdef' with x 'zz' y +1 z;       call show "'zz' not found", x, y, z
parse value 'abcdef' with x 3 y 2 z;           call show '3 y 2 (backwards)', x, y, z
parse value 'abcdef' with x +2 y +2 z;         call show '+2 +2', x, y, z
parse value 'abcdef' with 3 x 1 y;             call show '3 x 1 y', x, y
parse value 'abcdef' with x 0 y;               call show '0 y', x, y
parse value 'abc,def' with x ',' y;            call show "','", x, y
parse value 'abc' with x '' y;                 call show "empty pattern", x, y
sep = 'd'
parse value 'abcdef' with x (sep) y;           call show '(sep)', x, y
col = 3
parse value 'abcdef' with x =(col) y +(col) z; call show '=(col) +(col)', x, y, z
parse value 'a   b  c  ' with x y;             call show 'last word target keeps its blanks', x, y
parse value '  a   b  c  ' with x y z;         call show 'three word targets', x, y, z
parse value '  a  ' with x;                    call show 'one target takes all', x
parse value 'ab  cd ,ef' with x y ',' z;       call show 'words before a pattern', x, y, z
parse value 'a  b' with x . y;                 call show 'placeholder', x, y
parse value 'a b' with x y z;                  call show 'more targets than words', x, y, z
parse value '' with x y;                       call show 'empty source', x, y
parse upper value 'Mixed Case' with x y;       call show 'upper', x, y
parse lower value 'Mixed Case' with x y;       call show 'lower', x, y
parse caseless value 'abXcdxe' with x 'x' y 'X' z; call show 'caseless', x, y, z
sep = 'CD'
parse caseless value 'abcdef' with x (sep) y;  call show 'caseless (sep)', x, y

/* Peeling words off the variable the source came from. Another holder of
   the same string, a stem element holding it, and the literal it came from
   must keep their text. */
do round = 1 to 2
  s = 'one two three'
  t = s
  k.1 = s
  n = 0
  do while s \= ''
    parse var s w s
    n = n + 1
  end
  say 'round' round':' n 'words; t=['t'] k.1=['k.1']'
end
s = 'alpha beta gamma'
parse var s s rest;       call show 'source var as first target', s, rest
s = 'alpha beta gamma'
parse var s w1 s s;       call show 'source var twice', w1, s
s = 12 34
parse var s a s;          say 'number after peel:' s + 1
s = 'lower Case'
parse upper var s w s;    call show 'upper var peel', w, s
/* Targets that already hold a string: a string held elsewhere keeps its
   text, and a number parsed into a variable counts as the new number. */
x = copies('ab', 3)
k.1 = x
parse value 'p q' with x rest;   call show 'target held elsewhere', x, rest, k.1
n = 5 + 5
parse value '77 x' with n rest;  say 'number into a number variable:' n + 1
exit

show: procedure
  line = left(arg(1)':', 52)
  do i = 2 to arg()
    line = line '['arg(i)']'
  end
  say strip(line, 'T')
  return
