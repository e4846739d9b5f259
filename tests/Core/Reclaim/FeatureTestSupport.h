/*
 * Shared fixtures and helpers for the reclaim feature tests. Before each test, FeatureHomeTest
 * resets the test environment, builds a FixtureTree on its home and switches the texts to English.
 * Reports records each progress callback's fraction and message in order, and scanToEnd runs a
 * feature's asynchronous scan to completion. The other helpers flatten sections into lists of
 * titles, details or paths, so expectations can compare plain string lists.
 */
#pragma once

#include "Models/ScanProgress.h"
#include "Reclaim/ReclaimFeature.h"
#include "Reclaim/ReclaimSection.h"
#include "Support/Localizer.h"

#include "FixtureTree.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFutureWatcher>
#include <QList>
#include <QStringList>

#include <memory>

namespace Nimbral::Test {

// What a feature's scan reported, in order.
struct Reports {
    QList<double> fractions;
    QStringList messages;
    ProgressCallback callback()
    {
        // The lambda captures this, so the Reports must outlive every call. scanToEnd waits for
        // the future, which lets a Reports on the test's stack do.
        return [this](const ScanProgress &p) {
            fractions.append(p.fraction);
            messages.append(p.message);
        };
    }
};

// A blank sandbox home and English texts for each feature test.
class FeatureHomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting before the tree is built gives each test a blank home.
        TestEnvironment::reset();
        home = std::make_unique<FixtureTree>(TestEnvironment::home());
        // English texts make the expected strings match.
        Localizer::shared().set(AppLanguage::en);
    }
    // English is restored even when a test switched to another language and then failed partway.
    void TearDown() override { Localizer::shared().set(AppLanguage::en); }

    std::unique_ptr<FixtureTree> home;
};

// A feature's scan, run on its worker to the end, its reports kept when asked.
inline QList<ReclaimSection> scanToEnd(const ReclaimFeature &feature, Reports *reports = nullptr)
{
    // Without a Reports, an empty callback is passed and nothing is recorded.
    QFuture<QList<ReclaimSection>> future = feature.scan(reports ? reports->callback() : ProgressCallback{});
    future.waitForFinished();
    return future.result();
}

inline QStringList titles(const QList<ReclaimSection> &sections)
{
    QStringList list;
    for (const ReclaimSection &s : sections)
        list.append(s.title);
    return list;
}

inline QStringList itemTitles(const ReclaimSection &section)
{
    QStringList list;
    for (const ReclaimItem &item : section.items)
        list.append(item.title);
    return list;
}

inline QStringList itemDetails(const ReclaimSection &section)
{
    QStringList list;
    for (const ReclaimItem &item : section.items)
        list.append(item.detail);
    return list;
}

// Takes the list by value, so the caller's copy keeps its order. It is used where order is not
// part of the expectation.
inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

inline QStringList itemPaths(const ReclaimSection &section)
{
    QStringList list;
    for (const ReclaimItem &item : section.items)
        list.append(item.url.toLocalFile());
    return list;
}

// Returns a pointer into the given list, valid only while that list lives, or nullptr when no
// section has the title.
inline const ReclaimSection *sectionTitled(const QList<ReclaimSection> &sections, const QString &title)
{
    for (const ReclaimSection &s : sections) {
        if (s.title == title)
            return &s;
    }
    return nullptr;
}

} // namespace Nimbral::Test
