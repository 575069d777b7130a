/* Routine~runWith: preset variables in, the routine's variables out after
   RETURN, EXIT and the end of its code; a condition leaves them alone. */
ends = .array~of('y = x * 2; drop x; z = arg(1); return "returned"',,
                 'y = x * 2; drop x; z = arg(1); exit "exited"',,
                 'y = x * 2; drop x; z = arg(1)')
do code over ends
  v = .directory~new
  v['X'] = 5
  r = .routine~new('t', code)
  r~runWith(.array~of('arg'), v)
  if symbol('RESULT') == 'VAR' then res = result
  else res = '(none)'
  say res v~items v['Y'] v['Z'] v~hasIndex('X')
end
-- a stem and an object pass through as they are
s. = 0; s.1 = 'one'
v = .directory~new; v['S.'] = s.; v['L'] = .array~of(1, 2)
.routine~new('u', 's.2 = "two"; l~append(3); n = l~items')~runWith(.array~new, v)
say s.1 s.2 v['N'] (v['S.'] == s.)
-- a condition: the directory keeps what it had
w = .directory~new; w['K'] = 1
signal on syntax
.routine~new('e', 'q = 1; say 1/0')~runWith(.array~new, w)
say 'not reached'
syntax:
say condition('O')~code w~items w['K'] w~hasIndex('Q')
signal on syntax name bad
.routine~new('f', 'nop')~runWith(.array~new, 'text')
bad:
say condition('O')~code
