/* ARG(n) with a constant n: each call site runs twice, the second time from
   what the first found out about the name */
do round = 1 to 2
  say show('a', , 'c')
  say show()
  call sub 'x', , 'z'
  say twice(7)
  say .shadow~new~run('m')
end
say show('t')
trace i
say show('t')
trace o
exit

show: return '['arg(1)'|'arg(2)'|'arg(3)'|'arg(9)'|'arg()']'
sub: say '['arg(1)'|'arg(2)'|'arg(3)']'; interpret "say 'in text:' arg(1)"; return
twice: return arg(1) (arg(1) + 1)

::class shadow
::method run
  return arg(1) arg(3)
arg: use arg n; return 'label' n
