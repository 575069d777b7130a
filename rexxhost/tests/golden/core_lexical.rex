/* core_lexical: comments, strings, hex and binary strings, numbers,
   symbols and clause ends.  One case a line: a label, then what it shows. */
say 'nested' 1 /* outer /* inner */ still comment */ + 1
say 'line' 3 -- the rest of the line is a comment, /* even this
say 'quote' 4 /* it's "fine" inside a comment */
/* a comment
   over two lines */ say 'multiline'
say 'a--b' '/* kept */'
say 'doubled' 'it''s' "say ""hi""" 'mix "d"' '''' """"
say 'abut' 'ab'"cd" 'ab' "cd"
say 'hex' '41 42'x "414243"X '6a6B'x '7e'x ('41'x == 'A')
say 'binary' '01000001'b '0100 0010'B '100 0001'b
say 'lengths' ''x~length '141'x~length ''b~length
say 'not hex' 'ab' x 'ab' b
say 'cont' 1,
    2
say 'cont comment' 'a', /* comment */
    'b'
say 'cont line comment' 'c', -- comment
    'd'
say 'cont in call' nargs(1,
  2) nargs(1,,
  2)
a = 1; b = 2; say 'semi' a b;;
if 1 then; say 'then semi'
Abc = 5; say 'case' abc ABC aBc
say 'constants' 1e2 0.5E1 007 1e+2 (1e2 + 0) (007 + 0) (1e+2 + 1) (.5 + 1)
x_1 = 3; y!z = 4; q?r = 5; say 'symbols' x_1 y!z q?r
say 'blanks' 'a'     'b'
say 'bad source' badSource("say 'abc") badSource('say "abc') badSource('say 1 /* open') badSource("say '4g'x") badSource("say '('x") badSource("say ' 41'x") badSource("say '102'b")
exit

nargs: return arg()

-- the code of the SYNTAX condition raised by translating the source
badSource: procedure
  signal on syntax name failed
  r = .routine~new('bad', arg(1))
  return 'no error'
failed:
  return condition('O')~code
