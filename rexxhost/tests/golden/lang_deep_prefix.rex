/* lang_deep_prefix: a chain of 200,000 prefix operators, in a routine
   made from source text, is error 11 and no crash. */
signal on syntax
r = .Routine~new('deep', 'return' copies('+ \', 100000) || '1')
say 'wrong: the routine was made'
exit
syntax:
  say 'error' condition('o')~code 'at line' condition('o')~position 'of' condition('o')~program
