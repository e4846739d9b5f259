#pragma once

#include "ChildProcess.h"
#include "VirtualXServer.h"

#include <QString>

#include <optional>

namespace Nimbral::Test {

// The first program a real X display with a window manager needs that is
// not installed, if any.
std::optional<QString> missingDisplayTool();

// Xvfb and openbox on it; the display's name once both run. Empty when a
// step failed, with that step and the helper's own output in error().
class RealDisplay {
public:
    QString start();
    QString error() const { return m_error; }

private:
    VirtualXServer m_server;
    ChildProcess m_manager;
    QString m_error;
};

// In the test program's own process: runs the current test again in a fresh
// process on a display of its own and returns true. In that process: false.
// With softwareRenderer, the window draws as it does on a machine without a
// GPU; without, Qt picks (OpenGL on the CPU here).
bool rerunOnRealDisplay(bool softwareRenderer = true);

} // namespace Nimbral::Test
