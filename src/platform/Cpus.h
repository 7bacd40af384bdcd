#pragma once

namespace kadrel {

// The number of CPUs this process may run on (its affinity mask, which taskset and container
// limits narrow), at least 1.
int availableCpus();

}  // namespace kadrel
