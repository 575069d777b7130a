/* Building a string by appending to its variable: other holders of the
   string keep their text, and the appended value is exact. */
do round = 1 to 2
  s = 'ab'
  t = s
  s = s || 'c'
  s = s'd'
  s = s 'e'
  say 'round' round':' s '/' t
end
s = 12
s = s || 3
say 'number after append:' s + 1
s = 'x'
s = s || s || s
say 'self:' s
s = 'q'
s = s || grow() || s
say 'changed while appending:' s
s = 'k'
k.1 = s
s = s || 1 || 2 3
say 'chain:' s '/' k.1
do i = 1 to 5
  b = b || i
end
say 'unset start:' b
/* a string whose identity was asked for is not changed in place */
s = copies('a', 3)
h = s~identityHash
s = s || 'b'
n = 5 + 5
hn = n~identityHash
n = n + 1
say 'identities apart:' (s~identityHash \= h) (n~identityHash \= hn) s n
exit

grow:
  s = s || 'Z'
  return '-'
