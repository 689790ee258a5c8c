#pragma once

// The single-instance guard, held for the life of the process unless released: on Windows a
// named mutex, elsewhere a lock on a file of that name in the user's runtime folder.
// Plain standard C++ here, so the Windows side builds and tests on its own.
namespace platform {

// True when this process is the only instance (it then holds the guard until it ends);
// false when another instance already holds it. When no guard can be made at all, true.
bool take_single_instance(const char* mutex_name);

// True when the last take_single_instance that found another instance found one with more
// rights than this process (on Windows an elevated instance, whose guard this one may not even
// open); elsewhere always false.
bool other_instance_elevated();

// Lets go of every guard this process holds, so that a process it starts next (its own
// replacement) can take it. Nothing happens when it holds none. Callable from any thread.
void release_single_instance();

// True when another process holds the guard now, without taking it: the look a self-update
// takes to see that its replacement runs. (On the lock file it is a lock taken and let go at
// once: a replacement that meets it tries again.)
bool single_instance_taken(const char* mutex_name);

}  // namespace platform
