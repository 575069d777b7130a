-- Bad arguments to the built-in functions: each case prints the error code
-- and message it raises.
n = 0
next:
  n = n + 1
  signal on syntax name caught
  select
    when n = 1 then r = substr('abc', 0)
    when n = 2 then r = substr('abc', 1.5)
    when n = 3 then r = substr('abc', 'x')
    when n = 4 then r = substr(, 1)
    when n = 5 then r = left('abc', -1)
    when n = 6 then r = left('abc', 2, 'ab')
    when n = 7 then r = center('a', 5, '')
    when n = 8 then r = left('abc')
    when n = 9 then r = length('a', 'b')
    when n = 10 then r = strip('a', 'X')
    when n = 11 then r = strip('a', '')
    when n = 12 then r = datatype('a', 'Q')
    when n = 13 then r = verify('a', 'b', 'X')
    when n = 14 then r = wordpos('a', 'a b', 0)
    when n = 15 then r = overlay('a', 'b', 0)
    when n = 16 then r = insert('a', 'b', -1)
    when n = 17 then r = copies('a', -2)
    when n = 18 then r = translate('a', 'b', 'c', 'dd')
    when n = 19 then r = bitand('a', 'b', 'xx')
    when n = 20 then r = xrange('ab')
    when n = 21 then r = abs('abc')
    when n = 22 then r = max(1, , 3)
    when n = 23 then r = min(1, 'x')
    when n = 24 then r = trunc('x')
    when n = 25 then r = format(123.45, 1)
    when n = 26 then r = format(1.5e20, , , 1)
    when n = 27 then r = x2c('4G')
    when n = 28 then r = x2c('ab c')
    when n = 29 then r = x2d(' 1')
    when n = 30 then r = b2x('102')
    when n = 31 then r = d2x(-1)
    when n = 32 then r = d2c(1.5)
    when n = 33 then r = c2d('abcd')
    when n = 34 then r = x2d('FFFFFFFFFF')
    when n = 35 then r = random(5, 1)
    when n = 36 then r = random(0, 100001)
    when n = 37 then r = date('X')
    when n = 38 then r = date('S', '20260230', 'S')
    when n = 39 then r = date('S', , 'S')
    when n = 40 then r = time('E', '10:00:00')
    when n = 41 then r = time('N', '25:00:00')
    otherwise exit
  end
  say n 'no error:' r
  signal next
caught:
  c = condition('O')
  say n c~code c~message
  signal next
