/* relcall.rex - calls prog.rex by its bare name, which is found beside
   this file (the caller's directory) */
return RunProgram('prog', 'rel')
::requires "apitest" LIBRARY
