#pragma once

// Archive images and whole members of a few MiB are taken and freed all the time, on many threads
// at once. Above glibc's moving mmap threshold each is a mapping of its own, and unmapping one
// interrupts every processor that runs a search lane, to flush its TLB. This keeps buffers below a
// fixed 32 MiB, glibc's own ceiling for that threshold, in the threads' arenas instead, and each
// arena keeps up to 8 MiB free rather than giving back, and faulting in again, every buffer freed
// at its top. An arena also grows 4 MiB at a time: each growth changes the process's mappings,
// which stalls every thread that faults a page in meanwhile, and a short run on many processors
// spent a third of its time so. A setting of the whole process: only a program's main calls it,
// before its threads start.
void KeepBuffersInArenas();
