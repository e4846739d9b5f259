#pragma once

#include <QObject>

class QAccessibleEvent;

namespace Nimbral {

// A screen reader handles what it is told in its own time: when it reaches
// a focus it was told of, it asks that control about itself, and compares
// it with the control it was on before. A view torn down by then (a screen
// replaced, the window's content made anew, a list's row removed) has taken
// those controls with it, and the reader meets a dead object.
//
// One rule for everything torn down: an item dropped for later deletion
// that holds a control the reader was told had the keys, and that it has
// not caught up with yet, stays whole, hidden and disabled in its window.
// The reader has caught up with a control once it asked where one told
// after it is (its parent, as it speaks of it and its ancestors): the one it
// moved on from stays as long as the one it is on. A glance at the name,
// role or states of each event's control as the event comes in is not
// catching up: a reader does that long before it speaks of them. So
// a reader seconds behind finds every control it still asks about; one
// that keeps up lets go of them at once.
class ReaderLag : public QObject {
public:
    // Follows the app's deletions from now on (once); what the reader is
    // told and asks comes in by the calls below.
    static void install();

    // A reader asked where `object` is (its parent).
    static void asked(const QObject *object);
    // What the reader is told: a focus event names where the keys went.
    static void toldFocus(const QAccessibleEvent *event);

    // While one lives, questions asked of the tree are the app's own (events
    // sent on, texts gathered), not the reader's.
    class OwnQuestions {
    public:
        OwnQuestions();
        ~OwnQuestions();
        OwnQuestions(const OwnQuestions &) = delete;
        OwnQuestions &operator=(const OwnQuestions &) = delete;
    };

    // Whether the question being answered now is the reader's own.
    static bool readerAsks();

    // How many torn-down items are kept for the reader now.
    static int keptCount();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

} // namespace Nimbral
