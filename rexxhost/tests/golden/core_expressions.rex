/* core_expressions: operator precedence, the three concatenations, normal
   and strict comparison, logical and prefix operators, and decimal
   arithmetic at NUMERIC DIGITS 9 with its errors.  Each case is in
   parentheses so that blank concatenation cannot join its neighbours. */
say 'prec' (2+3*4) ((2+3)*4) (2**3**2) (-2**2) (2**-1) (10-4-3) (1+2||3) (1 2+3) (2*3**2) (-3+5)
say 'div' (7/2) (1/3) (2/3) (10/4) (6/3) (7%2) (-7%2) (7//2) (-7//2) (10//-3) (5.5//2) (5.5%2)
say 'round' (123456789+1) (999999999+1) (123456789*10) (1/3*3) (0.1+0.2) (1.10+2.205) (1.0*1.5) (1.5-1.5)
say 'digits' (1.23456789012+0) (0.9999999999+0) (2**10) (2**40) (1e-7+0) ('1E+3'+0) (' 12 '+0) 1e+2 (1e+2+1) (.5+1)
say 'prefix' (-'3') (+' 7 ') (- -3) (\0) (\1) (\(1=2)) (-(2-5))
a = 'x'; b = 'y'; c = 'z'
say 'concat' a b a||b a'-'c a  ||  b (1)(2) 'a'||' '||'b'
say 'normal' ('abc' = ' abc ') ('abc' = 'ABC') (1 = 1.0) ('1e1' = 10) ('01' = '1') (10 > 9) ('a' < 'ab') ('ab' < 'a') ('a ' = 'a')
say 'strict' ('abc' == ' abc ') (1 == 1.0) ('01' == '1') ('10' >> '9') ('a' << 'ab') ('a ' == 'a') ('x' \== 'x ')
say 'ops' (1 \= 2) (1 <> 1) (2 >= 2) (2 <= 1) (3 > 2 = 1) ('abc' > 5) ('a' > 'B')
say 'logic' (1 & 0) (1 | 0) (1 && 1) (1 && 0) (1 + 1 = 2 & 0 | 1) (1 | 0 & 0)
t = 1 = 1; f = 1 = 2
say 'assign compares' t f
say 'more' (' - 3 '+0) (1e9*10) (1/1024) (1e-20+0) (1.000+0) (1.000*1) (0-0.000) (2**0) (0.5**2) (1.5**2) (2**-2)
say 'scale' (100 * 1.10) (5/2*2) (1/7) (10/3*3) (-0) (-0.0) (0.00*5) (1.5 + -1.5) (1E2 + 1e-2) (12345678912+0) (3 >> 10)
say 'error 41' arith('abc', '+', 1) arith(1, '+', 'abc') arith('', '*', 2) arith('1x', 'neg')
say 'error 42' arith(5, '/', 0) arith(5, '%', 0) arith(5, '//', 0) arith(9e999999999, '*', 10)
say 'other errors' arith(2, '**', 0.5) arith(2, '&', 1) arith(2, '\')
say 'message' arith('abc', '+', 1, 'code')
exit

-- arith(a, op, b [, 'code']): a op b, or the error number of the SYNTAX
-- condition it raises (its code and message when asked for 'code')
arith: procedure
  signal on syntax name arithFailed
  use arg op1, op, op2, show
  select
    when op = '+' then return op1 + op2
    when op = '*' then return op1 * op2
    when op = '/' then return op1 / op2
    when op = '%' then return op1 % op2
    when op = '//' then return op1 // op2
    when op = '**' then return op1 ** op2
    when op = '&' then return op1 & op2
    when op = '\' then return \op1
    when op = 'neg' then return -op1
  end
arithFailed:
  c = condition('O')
  if show = 'code' then return c~code c~message
  return c~rc
