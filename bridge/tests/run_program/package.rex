/* A package with a public routine; its prolog refuses any argument. */
if arg() > 0 then raise syntax 40.1
return
::routine greet public
  return 'hello from the package'
