#pragma once

namespace os {

// Has the allocator keep freed blocks of up to picture size in the process and hand them out
// again, instead of returning each large block to the system on release and taking fresh pages
// for the next: a fresh page costs a fault at its first touch (tens of microseconds on a virtual
// machine), and a scene's first picture, frame and shader builds take thousands of them. All
// threads take from one heap, so that what one thread gave back serves the others (the shader
// compiler's memory, let go on the device's worker, takes the game thread's first pictures).
// The heap's first tens of megabytes are laid on huge pages where the system offers them (a first
// touch faults in 2 MiB at once).
// Memory stays bounded: what lies free is given back once a frame has been presented and the
// shader compiler let go, or when the next scene begins. Call at the start of the process, before
// other threads exist.
void KeepFreedBlocksForReuse();

}  // namespace os
