/* lang_interpret: INTERPRET runs its text as clauses of the code that runs
   it: assignments, loops, labels and SIGNAL inside the text, RETURN, calls
   of the program's labels, nested texts, and a syntax error in the text. */
cases = .array~new
cases~append('x = 6; y = x * 7#x y')
cases~append('s = ""; do i = 1 to 4; s = s || i; end#s i')
cases~append('n = 0; top: n = n + 1; if n < 3 then signal top#n')
cases~append('interpret "inner = ''nested''"#inner')
cases~append('call twice 21#result')
cases~append('t. = 0; do k = 1 to 3; interpret "t."k "= k*k"; end#t.1 t.2 t.3 t.4')
do c over cases
  parse var c text '#' shown
  drop x y s i n inner result t. k
  interpret text
  interpret 'say left(text, 45)' shown
end
say 'return:' tenTimes(4)
interpret 'signal outside'
say 'wrong: the text did not leave'
outside:
say 'signal out of the text, sigl' sigl
-- each text names another variable: the cache slots one text hands back
-- must not make the next text's variable another's
do j = 1 to 200
  interpret 'v'j' = j; w = v'j
  if w \= j then say 'wrong: v'j 'is' w
end
sum = 0
do j = 1 to 200; sum = sum + value('v'j); end
say 'v1 v200 sum:' v1 v200 sum
signal on syntax
interpret 'say (1 +'
say 'wrong: no syntax error'
exit
syntax:
  c = condition('o')
  say 'syntax error in the text:' c~code 'line' c~position
  exit

twice: return arg(1) * 2

tenTimes: procedure
  arg n
  interpret 'return n * 10'
  return 'wrong'
