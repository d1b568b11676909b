// The sanitised programs' own options: every program of a sanitised build
// (tests, tools, the game) runs with them however it is started, so that
// ctest, a script or a developer's shell see the same checks. Options in the
// environment (ASAN_OPTIONS and the like) still override them one by one.

// The sanitizer runtimes call these before the program's own start-up, so
// they must not themselves be instrumented.
#define TW_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used, no_sanitize("address", "undefined", "thread")))

#if defined(TW_SANITIZE_ADDRESS)
// Leaks fail the program; the string functions' arguments are checked to
// their ends. The leak checker does not follow thread-local blocks of
// libraries loaded at run time (the GL driver's shader compiler): its
// tracer can crash reading them at exit, so it leaves them alone. The
// allocator keeps the memory freed blocks held instead of handing it back to
// the system every few seconds: each handing back flushes every core's
// address cache, a tenth of a game run's processor time.
TW_SANITIZER_HOOK const char* __asan_default_options() {
  return "detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0:"
         "allocator_release_to_os_interval_ms=-1";
}

// Undefined behaviour stops the program with the stack that led to it.
TW_SANITIZER_HOOK const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
#endif

#if defined(TW_SANITIZE_THREAD)
// Both stacks of a lock-order inversion; suppressions for third-party code
// only. A report fails the program (exit code 66) after it has run all its
// tests.
TW_SANITIZER_HOOK const char* __tsan_default_options() {
  return "second_deadlock_stack=1:suppressions=" TW_TSAN_SUPPRESSIONS;
}
#endif
