#pragma once

#include <QString>

namespace Nimbral::Test {

// The per-process sandbox every test runs in, in a short folder of its own
// under /tmp whatever TMPDIR is. TestMain creates it before
// anything reads the environment: HOME, TMPDIR and the XDG variables all
// point inside it, so no test can reach the real home, Trash or settings.
struct TestEnvironment {
    static QString root();    // the sandbox root (removed at exit)
    static QString home();    // $HOME
    static QString tmp();     // $TMPDIR
    static QString outside(); // a folder beside home, for "outside home" fixtures
    // $XDG_RUNTIME_DIR, private to the user: private buses and every
    // service's sockets live here. The sandbox is a short folder of its own
    // (see TestMain), so their paths stay within a socket's 107 bytes.
    static QString runtime();

    // Empties home, tmp and outside again and recreates the XDG folders, so a
    // test starts from a blank home even when several tests share one process.
    static void reset();

    // True when the process runs with root's file-access override dropped
    // (see TestMain), so permission-based fixtures behave as for a user.
    static bool permissionsEnforced();
};

} // namespace Nimbral::Test
