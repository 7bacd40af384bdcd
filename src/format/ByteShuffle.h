#pragma once

// Pixel loops that move bytes between 3- and 4-byte pixels run sixteen pixels at a time with a
// byte shuffle (SSSE3) where the compiler can target it; the build itself assumes only the
// baseline instruction set, so the CPU is asked once at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KADREL_BYTE_SHUFFLE 1
#include <immintrin.h>
#define KADREL_BYTE_SHUFFLE_TARGET [[gnu::target("ssse3")]]
#endif

namespace kadrel {

// Whether this CPU runs the KADREL_BYTE_SHUFFLE_TARGET code.
inline bool cpuHasByteShuffle() {
#ifdef KADREL_BYTE_SHUFFLE
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
#else
  return false;
#endif
}

}  // namespace kadrel
