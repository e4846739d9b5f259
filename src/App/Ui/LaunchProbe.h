#pragma once

#include <QElapsedTimer>
#include <QObject>

class QQuickWindow;

namespace Nimbral {

// For benchmarks and the launch tests: with NIMBRAL_LAUNCH_PROBE set, prints
// one line when the main window shows its first frame, naming the time since
// start and the selected sidebar row, and quits when the value is "quit";
// otherwise it stays and reports every tenth metrics sample. With
// NIMBRAL_PROBE_SWITCH it also times switching to each listed section; with
// NIMBRAL_PROBE_HIDE it hides the window after its first frame. When a later
// launch hands over, it prints the selected row and whether the window is
// visible and active.
class LaunchProbe : public QObject {
    Q_OBJECT

public:
    static void attach(QQuickWindow *window, QElapsedTimer started);

    // The section whose sidebar row is drawn selected, or empty.
    static QString selectedRow(QQuickWindow *window);
};

} // namespace Nimbral
