#pragma once

#include <exception>

namespace Nimbral {

// The caller cancelled the work before its next step. Not an AIError: the
// advisor treats it as silent.
class TaskCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "task cancelled"; }
};

} // namespace Nimbral
