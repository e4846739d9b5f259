#pragma once

#include <functional>

// Runs an action after each file-system call the calling thread makes while
// one of these lives (the calls of the code under test, not the action's
// own): the action gets the call's number, from 0, and may change the file
// system right there, as another program could between any two calls.
namespace Nimbral::Test {

class SystemCallRacer {
public:
    explicit SystemCallRacer(std::function<void(int call)> afterCall);
    ~SystemCallRacer();
    SystemCallRacer(const SystemCallRacer &) = delete;
    SystemCallRacer &operator=(const SystemCallRacer &) = delete;
    // Calls made so far.
    int calls() const;
};

} // namespace Nimbral::Test
