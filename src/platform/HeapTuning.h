#pragma once

namespace kadrel {

// Frames and coded tags are megabytes each and are made on many threads: left to the default
// allocator, every thread keeps a heap of its own that holds on to such buffers, and a render's
// memory grows with the number of CPUs. Called once at the start of a program, before threads.
void keepLargeBuffersOutOfThreadHeaps();

}  // namespace kadrel
