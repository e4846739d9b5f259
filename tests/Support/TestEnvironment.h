#pragma once

#include <QString>

namespace Nimbral::Test {

// The per-process sandbox every test runs in. TestMain creates it before
// anything reads the environment: HOME, TMPDIR and the XDG variables all
// point inside it, so no test can reach the real home, Trash or settings.
struct TestEnvironment {
    static QString root();    // the sandbox root (removed at exit)
    static QString home();    // $HOME
    static QString tmp();     // $TMPDIR
    static QString outside(); // a folder beside home, for "outside home" fixtures
    // $XDG_RUNTIME_DIR: a short folder of its own under /tmp, whatever the
    // length of TMPDIR, since a socket's path may not exceed 107 bytes. Private
    // buses and every service's sockets live here.
    static QString runtime();

    // Empties home, tmp and outside again and recreates the XDG folders, so a
    // test starts from a blank home even when several tests share one process.
    static void reset();

    // True when the process runs with root's file-access override dropped
    // (see TestMain), so permission-based fixtures behave as for a user.
    static bool permissionsEnforced();
};

} // namespace Nimbral::Test
