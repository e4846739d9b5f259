#pragma once

#include <QObject>

class QQuickItem;

namespace Nimbral {

// A list lets go of a removed row's item at once, and with it the control a
// screen reader was last told had the keys (the row, its Remove button). A
// reader that lags behind still starts from that control as it speaks of the
// next one, and meets it gone: Orca then says nothing of the row the keys
// went on at. The item of a removed row that holds one of the controls a
// reader was lately told of is kept, hidden and out of the view, until the
// keys have moved on past it.
class RowKeeper : public QObject {
public:
    // Follows the app's focus and deletions from now on (once).
    static void install();
    // How many removed rows' items are kept now.
    static int keptCount();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    void told(QQuickItem *item);
    bool keep(QObject *object);
};

} // namespace Nimbral
