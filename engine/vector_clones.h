#pragma once

// Marks a loop-heavy function to be compiled twice on x86-64, once for AVX2
// and once for the baseline, the one to run chosen when the program starts.
// Other processors (64-bit ARM) get their one baseline form, and so does a
// ThreadSanitizer build: the clone is chosen by a resolver that runs before
// the sanitizer's runtime is ready, and crashes there.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__SANITIZE_THREAD__)
#define VANTELO_AVX2_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define VANTELO_AVX2_CLONES
#endif
