/*
 * Interposes openat, fstatat, fstat, statx, unlinkat, renameat and renameat2: each wrapper finds
 * the next definition with dlsym(RTLD_NEXT), calls it, and passes the result through raced. While
 * a SystemCallRacer lives, raced gives its action the running call number and then restores errno.
 * The constructor arms the calling thread and the destructor disarms it.
 */
#include "SystemCallRacer.h"

#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Armed {
    std::function<void(int)> *afterCall = nullptr;
    int calls = 0;
    bool inAction = false;
};

// Thread-local, so calls made on other threads never run the action or advance the count.
thread_local Armed armed;

// Runs the action after a call, keeping the call's result and errno.
template<typename Result>
Result raced(Result result)
{
    if (!armed.afterCall || armed.inAction)
        return result;
    // Saved because the action's own calls may overwrite errno, and the caller reads it after a
    // failed result.
    const int error = errno;
    // While the action runs, its own file calls pass straight through, uncounted and without
    // recursion.
    armed.inAction = true;
    (*armed.afterCall)(armed.calls++);
    armed.inAction = false;
    errno = error;
    return result;
}

template<typename Function>
Function real(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

namespace Nimbral::Test {

SystemCallRacer::SystemCallRacer(std::function<void(int)> afterCall)
{
    // Held by pointer so that raced can tell armed from disarmed by checking for null.
    armed.afterCall = new std::function<void(int)>(std::move(afterCall));
    // Numbering restarts at 0 for each racer.
    armed.calls = 0;
}

SystemCallRacer::~SystemCallRacer()
{
    delete armed.afterCall;
    armed.afterCall = nullptr;
}

int SystemCallRacer::calls() const
{
    return armed.calls;
}

} // namespace Nimbral::Test

// The calls the removal roads make, taken over for this program: each runs
// the real one, then the armed action.
extern "C" {

int openat(int dirFd, const char *path, int flags, ...)
{
    // Static, so dlsym is called only once per wrapper.
    static const auto call = real<int (*)(int, const char *, int, ...)>("openat");
    mode_t mode = 0;
    // The mode argument exists only with O_CREAT or O_TMPFILE; it is read as int because variadic
    // arguments are promoted.
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = mode_t(va_arg(arguments, int));
        va_end(arguments);
    }
    return raced(call(dirFd, path, flags, mode));
}

int fstatat(int dirFd, const char *path, struct stat *st, int flags) noexcept
{
    static const auto call = real<int (*)(int, const char *, struct stat *, int)>("fstatat");
    return raced(call(dirFd, path, st, flags));
}

int fstat(int fd, struct stat *st) noexcept
{
    static const auto call = real<int (*)(int, struct stat *)>("fstat");
    return raced(call(fd, st));
}

int statx(int dirFd, const char *path, int flags, unsigned int mask, struct statx *st) noexcept
{
    static const auto call = real<int (*)(int, const char *, int, unsigned int, struct statx *)>("statx");
    return raced(call(dirFd, path, flags, mask, st));
}

int unlinkat(int dirFd, const char *path, int flags) noexcept
{
    static const auto call = real<int (*)(int, const char *, int)>("unlinkat");
    return raced(call(dirFd, path, flags));
}

int renameat(int fromFd, const char *from, int toFd, const char *to) noexcept
{
    static const auto call = real<int (*)(int, const char *, int, const char *)>("renameat");
    return raced(call(fromFd, from, toFd, to));
}

int renameat2(int fromFd, const char *from, int toFd, const char *to, unsigned int flags) noexcept
{
    static const auto call = real<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    return raced(call(fromFd, from, toFd, to, flags));
}

} // extern "C"
