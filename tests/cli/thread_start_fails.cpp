// Preloaded into vantelo-cli by a test (LD_PRELOAD): every thread start
// fails, as it does in a process that may start no more threads, so that
// the removal's writer thread cannot start.
#include <cerrno>

extern "C" int pthread_create(void*, const void*, void* (*)(void*), void*) { return EAGAIN; }
