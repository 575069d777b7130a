/* core_requires: ::requires in its quoted and unquoted forms, the search
   order for program files (the requiring package's directory, then the
   current directory), the extensions tried, prologs run once and before
   the requiring program, and what a required package makes visible.
   The fixtures are in lib/ and beside this file. */
say 'main starts'
say 'hub' hub()
say 'direct' double(5) .greeter~new~greet('you')
say 'extension' ext()
say 'class not public' .hidden
say 'routine not public' callSecret()
exit

callSecret: procedure
  signal on syntax name notVisible
  return secret()
notVisible:
  return condition('O')~code

::requires "lib/goldenhub.cls"
::requires "lib/GOLDENPKG.CLS"
::requires "lib/goldenext"
