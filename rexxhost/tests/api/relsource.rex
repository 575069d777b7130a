/* relsource.rex - a routine made by NewRoutine inside a native routine
   resolves ::requires from this file's directory */
return RunSource("return .shared~new~isA(.shared)" || '0a'x || "::requires 'classes.cls'")
::requires "apitest" LIBRARY
