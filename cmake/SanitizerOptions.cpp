// Built into every executable of the AddressSanitizer build: settings of the sanitizer runtime
// that every run needs. ASAN_OPTIONS in the environment still sets any of them.

// LeakSanitizer keeps no record of its own of the thread-local blocks of libraries loaded at run
// time. The runtime that GCC 12 ships works out such a block's extent from a header that it
// expects 16 bytes before the block whenever the block starts 16 bytes past a page boundary. With
// this C library the block is an ordinary heap chunk, and what lies before it is the allocator's
// own chunk header: when the compiler library of the software OpenGL driver gets its block at
// such an address (which depends only on how many allocations of its size came before, so one
// machine meets it on every run and another never), the leak check at exit scans a made-up range
// and crashes ("Tracer caught signal 11") after every test has passed. The check still finds
// what those blocks point to: they are heap chunks that the thread's block table points to.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
