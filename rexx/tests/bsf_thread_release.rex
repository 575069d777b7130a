/* bsf_thread_release: a BSF object released on a thread that has no Java
   interface gives its registry entry back later, through a thread that
   has one. */
call BsfShowErrorMessage 0
m = .dropper~new~start('drop', .array~of(.bsf~new('java.lang.Object')))
key = m~result
say 'released on the other thread, still registered:' BSF('isBean', key)
x = .bsf~new('java.lang.Object')
drop x
say 'after a release here:' BSF('isBean', key)
exit

::class dropper
::method drop
  use arg holder               -- holds the only reference
  key = holder[1]~objectName
  holder~empty                 -- its uninit runs on this thread, at the next clause
  return key

::requires "BSF.CLS"
