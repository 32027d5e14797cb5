#pragma once

// Work shared out over threads of its own: the calling thread only waits and reports, so that
// what the work keeps per thread (the drop-cutter's triangles and marks, a megabyte or more a
// thread on a large model) is let go when the work ends, not held through the rest of the job.

#include <cstddef>
#include <functional>

namespace vantorel {

// Runs job(k) for every k in [0, count) on up to `threads` threads (0: the machine's cores),
// the jobs taken in order as threads come free. `finished(n)` is told on the calling thread,
// now and then, how many jobs have ended. The first exception a job throws stops the rest
// from starting and is thrown again here.
void OnWorkerThreads(std::size_t count, unsigned threads,
                     const std::function<void(std::size_t)>& job,
                     const std::function<void(std::size_t)>& finished = {});

// Hands memory freed in the middle of the heap back to the system (glibc), so that a stage
// after a large one is not charged for what that one let go.
void GiveBackFreedMemory();

}  // namespace vantorel
