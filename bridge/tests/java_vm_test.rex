/* BsfLoadJava, BsfUnloadJava and the package unloader, from a Rexx program.
   Arguments: the case, the class path of its peer classes (korvane.jar, or
   a misbehaving stand-in), the path of the bridge library. */
parse arg case classes library
cp = '-Djava.class.path='classes
lib = '-Dkorvane.library='library
failures = 0

select
  when case = 'load-unload' then do
    /* An omitted and an empty argument are left out of the VM's options. */
    call check 'first load', tryLoad(cp, , '', lib), 'returned 0'
    call check 'invoked by', BsfInvokedBy(), '2'
    /* Only a thread the peer set up reaches Java through BSF. */
    call check 'a call to Java', BSF('invokeStatic', 'java.lang.Math', 'max', 1, 2), '2'
    call check 'second load', tryLoad(cp), ,
      'raised Korvane/routine/BsfLoadJava(), error 1.999: JVM is already loaded'
    call check 'unload', tryUnload(), 'returned 0'
    call check 'invoked by after unload', BsfInvokedBy(), '0'
    call check 'unload without VM', tryUnload(), ,
      'raised Korvane/routine/BsfUnloadJava(), error 2.998: no JVM loaded at all'
  end
  when case = 'no-peer' then do
    call check 'load', tryLoad('-Djava.class.path='classes'/no-such-dir', lib), ,
      "raised Korvane/routine/BsfLoadJava(), error 5.994: initialization error, cannot find class 'org/velmora/bsf/engines/rexx/Java4Rexx'"
    call check 'invoked by', BsfInvokedBy(), '2'
    call check 'load again', tryLoad(cp, lib), ,
      'raised Korvane/routine/BsfLoadJava(), error 1.999: JVM is already loaded'
    /* The peer never answered, yet the VM exists: unloading ends it. */
    call check 'unload', tryUnload(), 'returned 0'
    call check 'invoked by after unload', BsfInvokedBy(), '0'
  end
  when case = 'bad-option' then do
    call check 'load', tryLoad(cp, '-Xno-such-option'), ,
      'raised Korvane/routine/BsfLoadJava(), error 4.995: rc=-1, cannot create Java VM'
    call check 'invoked by', BsfInvokedBy(), '2'
  end
  when case = 'throwing-peer' then do
    bsf_error_message = 'unset'
    expected = "Korvane/routine/BsfLoadJava(), error 7.991: running static method" ,
      "'Java4Rexx.createInterface4Rexx()' caused Java exception:" ,
      "[java.lang.IllegalStateException: stand-in refuses to set up]"
    call check 'load', tryLoad(cp), 'raised' expected
    call check 'BSF_ERROR_MESSAGE', bsf_error_message, expected
  end
  when case = 'registering-peer' then do
    /* The peer's threads register the VM again and again while it is
       destroyed; the unload still leaves the bridge without a VM. */
    call check 'load', tryLoad(cp, lib), 'returned 0'
    call check 'unload', tryUnload(), 'returned 0'
    call check 'invoked by after unload', BsfInvokedBy(), '0'
    call check 'load after unload', tryLoad(cp, lib), ,
      'raised Korvane/routine/BsfLoadJava(), error 4.995: rc=-1, cannot create Java VM'
  end
  when case = 'classpath' then do
    /* CLASSPATH names the peers; a look-alike in other letter case does
       not count as a class path.  The VM stays for the unloader. */
    call check 'load', tryLoad('-Djava.class.PATH=/nowhere', lib), 'returned 0'
    call check 'invoked by', BsfInvokedBy(), '2'
    call check 'a call to Java', BSF('invokeStatic', 'java.lang.Math', 'max', 1, 2), '2'
  end
  otherwise
    call check 'case', case, 'a known case'
end

if failures > 0 then exit 1
say 'java_vm' case': all checks passed'
exit 0

check: procedure expose failures
  use arg what, actual, expected
  if actual == expected then return
  say 'FAIL' what': got ['actual'] expected ['expected']'
  failures = failures + 1
  return

/* BsfLoadJava's result or the text of the condition it raised.  A raised
   condition drops the routine's result, so only the text can be seen. */
tryLoad:
  signal on syntax name loadRaised
  select
    when arg() = 1 then r = BsfLoadJava(arg(1))
    when arg() = 2 then r = BsfLoadJava(arg(1), arg(2))
    otherwise r = BsfLoadJava(arg(1), , arg(3), arg(4))
  end
  signal off syntax
  return 'returned' r
loadRaised:
  return 'raised' condition('O')~message

tryUnload:
  signal on syntax name unloadRaised
  r = BsfUnloadJava()
  signal off syntax
  return 'returned' r
unloadRaised:
  return 'raised' condition('O')~message

::requires "Korvane" LIBRARY
