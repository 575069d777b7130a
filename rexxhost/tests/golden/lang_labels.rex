/* lang_labels: labels inside DO, IF and SELECT are targets of CALL and
   SIGNAL; PROCEDURE EXPOSE of one element; ADDRESS environments. */
say 'square:' square(7)
if 1 then after: say 'goes on after the IF'
signal on syntax
signal inLoop
do 2
  say 'wrong: the loop ran'
  inLoop: say 'in the body, the loop not active'
end
say 'wrong: went past the END'
syntax:
  say 'at END:' condition('o')~code condition('o')~message
a.1 = 'one'; a.2 = 'two'; k = 1
call expose1
say 'caller:' a.1 a.2 a.3
say 'address' address()
address system 'exit 3'
say 'address system rc' rc
address sh
say 'address' address()
'exit 4'
say 'default now sh, rc' rc
address
say 'swapped back:' address()
address nowhere 'true'
say 'unknown environment rc' rc
exit

do forever
  square:
    return arg(1) ** 2
end

expose1: procedure expose a.k a.3
  say 'callee:' a.1 a.2
  a.1 = 'changed'; a.2 = 'local'; a.3 = 'added'
  return
