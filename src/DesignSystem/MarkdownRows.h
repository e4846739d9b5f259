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

    // Text laid out per row, and in all: a longer block continues on further
    // rows; past either whole limit one "notice" row says how much is not
    // shown. Far above a usual reply, low enough that a huge one still shows
    // at once.
    static constexpr qsizetype maxRowCharacters = 2048;
    static constexpr qsizetype maxShownCharacters = 32 * 1024;
    static constexpr qsizetype maxRows = 128;

    // Each row: kind ("heading", "bullet", "ordered", "paragraph", "notice"),
    // level, marker, continued (a further row of the same block) and html.
    Q_INVOKABLE QVariantList rows(const QString &text) const;
    // Opens http(s) links only; anything else is ignored.
    Q_INVOKABLE bool openLink(const QString &url) const;
};

} // namespace Nimbral
