// What a model reply costs the GUI thread before it shows: the Markdown rows
// (parse and inline rich text), the text layout of every row at the
// advisor's width, and the whole item set and drawn in a window. Each shape is 1 MiB of characters; the hostile ones are
// built to defeat a naive parser (deep nesting, unmatched brackets, links
// that never close, emphasis that never balances).
#include "MarkdownRows.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextDocument>
#include <QVariantMap>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>

Q_IMPORT_QML_PLUGIN(NimbralPlugin)

namespace {

using namespace Nimbral;

constexpr qsizetype replySize = 1024 * 1024;

QString repeated(const QString &unit)
{
    QString text;
    text.reserve(replySize + unit.size());
    while (text.size() < replySize)
        text += unit;
    text.truncate(replySize);
    return text;
}

QString nestedLinks()
{
    // [[[…x](h)](h)…: half openers, half closers.
    const qsizetype depth = replySize / 5;
    return QString(depth, u'[') + u'x' + repeated(QStringLiteral("](h)")).left(depth * 4);
}

const std::function<QString()> shapes[] = {
    [] { return nestedLinks(); },
    [] { return QString(replySize, u'['); },
    [] { return repeated(QStringLiteral("[a](")); },
    [] { return repeated(QStringLiteral("[a](")) + u')'; },
    [] { return repeated(QStringLiteral("*_")); },
    [] { return repeated(QStringLiteral("**a ")); },
    [] { return repeated(QStringLiteral("`")); },
    [] { return repeated(QStringLiteral("\\[")); },
    [] { return repeated(QStringLiteral("Caches take room; ")); },
    [] { return repeated(QStringLiteral("## Disk\n- **Caches** take *12 GB*; see [docs](https://example.org) and `du -sh`\n")); },
};
const char *shapeNames[] = {"nested links", "open brackets", "links without end", "links to one end",
                            "star underscore", "strong never closed", "backticks", "escaped brackets",
                            "one long paragraph", "ordinary reply"};

void BM_Rows(benchmark::State &state)
{
    const QString text = shapes[state.range(0)]();
    state.SetLabel(shapeNames[state.range(0)]);
    MarkdownRows rows;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows.rows(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_RowsAndLayout(benchmark::State &state)
{
    const QString text = shapes[state.range(0)]();
    state.SetLabel(shapeNames[state.range(0)]);
    MarkdownRows rows;
    for (auto _ : state) {
        qreal height = 0;
        for (const QVariant &row : rows.rows(text)) {
            QTextDocument document;
            document.setHtml(row.toMap().value(QStringLiteral("html")).toString());
            document.setTextWidth(640);
            height += document.documentLayout()->documentSize().height();
        }
        benchmark::DoNotOptimize(height);
    }
}

// The advisor's own item: the reply set as its text, then one frame drawn.
void BM_Item(benchmark::State &state)
{
    const QString text = shapes[state.range(0)]();
    state.SetLabel(shapeNames[state.range(0)]);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQuickWindow window;
    window.resize(700, 600);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Nimbral\nMarkdownText { width: 640 }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    auto *item = qobject_cast<QQuickItem *>(object.get());
    if (!item) {
        state.SkipWithError(component.errorString().toStdString().c_str());
        return;
    }
    item->setParentItem(window.contentItem());
    window.show();
    int round = 0;
    for (auto _ : state) {
        // A different text each round, so nothing is kept from the last one.
        item->setProperty("text", QString());
        item->setProperty("text", text + QString::number(++round));
        benchmark::DoNotOptimize(window.grabWindow());
    }
}

void shapesArgs(benchmark::internal::Benchmark *b)
{
    for (int i = 0; i < int(std::size(shapes)); ++i)
        b->Arg(i);
    b->Unit(benchmark::kMillisecond);
    b->Repetitions(5);
    b->ReportAggregatesOnly(true);
}

BENCHMARK(BM_Rows)->Apply(shapesArgs);
BENCHMARK(BM_RowsAndLayout)->Apply(shapesArgs);
BENCHMARK(BM_Item)->Apply(shapesArgs);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
