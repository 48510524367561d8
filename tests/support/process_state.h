#pragma once
// Whether a process the test started still runs, as /proc shows it.

namespace corvane::test {

// False when the process is gone, and for a zombie whose parent has not
// reaped it yet: either way it runs no more.
bool IsRunning(int pid);

}  // namespace corvane::test
