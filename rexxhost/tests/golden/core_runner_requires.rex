/* core_runner_requires: a ::requires file that cannot be found stops the
   program before it starts; the report names the directive's file and line. */
say 'wrong: the program ran'

::requires "core_no_such_package"
