#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace Nimbral {

// What MarkdownText.qml draws: one row per block, with the inline styling
// already turned into escaped rich text.
class MarkdownRows : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit MarkdownRows(QObject *parent = nullptr);

    // Each row: kind ("heading", "bullet", "ordered", "paragraph"), level,
    // marker and html.
    Q_INVOKABLE QVariantList rows(const QString &text) const;
    // Opens http(s) links only; anything else is ignored.
    Q_INVOKABLE bool openLink(const QString &url) const;
};

} // namespace Nimbral
