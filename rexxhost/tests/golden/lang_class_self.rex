/* lang_class_self: "::class A subclass A" ends the program with error 98. */
say 'wrong: the program ran'
::class A subclass A
