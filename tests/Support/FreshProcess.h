#pragma once

namespace Nimbral::Test {

// Some state lives once per process and cannot be reset between tests (the
// keyring library keeps the first session-bus connection it made). A test
// that needs a process of its own starts with
//     if (rerunInFreshProcess()) return;
// In the test program's own process this runs the same test again in a new
// process, takes that run's outcome as its own and returns true; in the new
// process it returns false and the test goes on.
bool rerunInFreshProcess();

} // namespace Nimbral::Test
