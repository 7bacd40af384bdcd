#include <malloc.h>

#include "platform/HeapTuning.h"

namespace kadrel {

namespace {
// Buffers from this size on are mapped on their own and given back to the system when freed.
constexpr int kOwnMappingBytes = 1 << 20;
}  // namespace

void keepLargeBuffersOutOfThreadHeaps() {
  // A refusal leaves the allocator as it was: memory is then only larger, never wrong.
  mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
}

}  // namespace kadrel
