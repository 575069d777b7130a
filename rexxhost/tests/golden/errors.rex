/* The error numbers and texts a script's error report shows, for the usual
   errors: each case runs in its own routine and reports code, error text and
   message. */
call try "return 'abc"
call try 'return "abc'
call try 'x = 1 /* never closed'
call try 'do i = 1 to 3; say i'
call try 'select; when 1 then nop'
call try 'signal nowhere'
call try 'return nosuchroutine()'
call try 'return 1 + "x"'
call try 'return .array~new~frobnicate'
call try 'return substr("abc", -1)'
call try 'return recurse(1)', '::routine recurse; return recurse(arg(1) + 1)'
exit

try: procedure
  parse arg code, directives
  signal on syntax name report
  r = .routine~new('case', code || '0a'x || directives)
  r~call
  return
report:
  c = condition('O')
  say c~code '|' c~errortext '|' c~message
  return
