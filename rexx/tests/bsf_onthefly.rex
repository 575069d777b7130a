/* bsf_onthefly: BSF_OnTheFly.cls turns code or a Method into an object. */
call 'BSF_OnTheFly.cls' 'return "ran" self~bsf.messageName arg(1) arg()'
obj = result
say obj~hello('a', 'b')
say obj~other
m = .method~new('m', 'return "method" arg(1)')
call 'BSF_OnTheFly.cls' m
say result~anything(5)
signal on syntax
call 'BSF_OnTheFly.cls' 'return ('
syntax: say 'bad code:' condition('O')~code
