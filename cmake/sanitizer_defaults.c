/* Defaults of the sanitizer runtimes, compiled into every program of a
 * sanitizer tree; the runtime asks for them before main.  Settings in
 * ASAN_OPTIONS, UBSAN_OPTIONS and TSAN_OPTIONS still override them.  Every
 * report ends the process with a failing status. */

#define KORVANE_SANITIZER_DEFAULTS __attribute__((used, visibility("default")))

/* Leaks are checked at exit, except in processes that start a JVM: there
 * LeakSanitizer's stop-the-world tracer faults on the JVM's threads, and
 * tests/jvm/jvm-launch turns it off.  What the runtime keeps until the
 * process ends (classes, the records of terminated instances) stays
 * reachable from its globals and is not reported. */
KORVANE_SANITIZER_DEFAULTS const char *__asan_default_options(void)
{
    return "halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1";
}

KORVANE_SANITIZER_DEFAULTS const char *__ubsan_default_options(void)
{
    return "halt_on_error=1:print_stacktrace=1";
}

/* KORVANE_TSAN_SUPPRESSIONS: the path of tests/sanitize/tsan.supp. */
KORVANE_SANITIZER_DEFAULTS const char *__tsan_default_options(void)
{
    return "halt_on_error=1:second_deadlock_stack=1:suppressions=" KORVANE_TSAN_SUPPRESSIONS;
}
