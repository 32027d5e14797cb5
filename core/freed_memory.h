#pragma once

namespace vantorel {

// Hands memory freed in the middle of the heap back to the system (glibc's malloc_trim), so
// that a stage after a large one is not charged for what that one let go. Elsewhere nothing.
void GiveBackFreedMemory();

}  // namespace vantorel
