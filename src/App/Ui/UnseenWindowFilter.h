#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

class QWindow;

namespace Nimbral {

// Keeps a window from drawing while no one can see it: minimised, marked
// _NET_WM_STATE_HIDDEN by the window manager (which may leave a minimised
// window mapped) or, on X11 without a compositor, fully covered by other
// windows as the server reports it. Hidden and unmapped windows Qt
// already leaves undrawn. Frames asked for meanwhile are held back and drawn
// as one when the window shows again; the window's objects keep running.
class UnseenWindowFilter : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit UnseenWindowFilter(QWindow *window);
    ~UnseenWindowFilter() override;

    bool unseen() const;
    // Whether a filter watches `window` and finds it unseen.
    static bool isUnseen(const QWindow *window);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setObscured(bool obscured);
    void setMarkedHidden(bool hidden);
    void seenMaybeAgain();
    // Asks the X server to tell when the window is covered.
    void watchVisibility();
    bool readMarkedHidden() const;

    QPointer<QWindow> m_window;
    bool m_obscured = false;
    bool m_markedHidden = false;
    bool m_held = false;
    // X11 atoms, 0 elsewhere.
    quint32 m_netWmState = 0;
    quint32 m_netWmStateHidden = 0;
};

} // namespace Nimbral
