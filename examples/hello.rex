/* hello.rex - the smallest Korvane example: a Rexx program and an object */
say 'Hello from Korvane.'
greeter = .greeter~new('world')
say greeter~greet
list = .array~of('one', 'two', 'three')
do item over list
  say '  ' item~length item
end
exit 0

::class greeter
::attribute name
::method init
  expose name
  use arg name
::method greet
  expose name
  return 'Hello,' name'!'
