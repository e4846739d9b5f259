#pragma once

#include "AI/AIError.h"
#include "AI/JSONValue.h"
#include "AI/LLMResponse.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFuture>
#include <QFutureWatcher>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace Nimbral {

// Readable failure output for error comparisons.
inline void PrintTo(const AIError &error, std::ostream *os)
{
    *os << error.errorDescription().toStdString();
}

} // namespace Nimbral

namespace Nimbral::Test {

// JSON literals for expected wire bodies.
inline QJsonObject jsonObject(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

inline QJsonArray jsonArray(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// How one send ended.
struct SendOutcome {
    std::optional<LLMResponse> response;
    std::optional<AIError> error;
    bool bodyUnwritable = false; // JSONWriteError
    bool otherFailure = false;
};

// Runs the event loop until the future ends. The guard only stops a broken
// exchange from hanging the test run; it is not a timing assertion.
inline SendOutcome awaitSend(QFuture<LLMResponse> future)
{
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<LLMResponse> watcher;
        QObject::connect(&watcher, &QFutureWatcher<LLMResponse>::finished, &loop, &QEventLoop::quit);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        guard.start(60'000);
        if (!future.isFinished())
            loop.exec();
    }
    SendOutcome outcome;
    if (!future.isFinished()) {
        ADD_FAILURE() << "the exchange never ended";
        outcome.otherFailure = true;
        return outcome;
    }
    try {
        future.waitForFinished(); // rethrows the failure, if any
        if (future.resultCount() > 0)
            outcome.response = future.result();
        else
            outcome.otherFailure = true;
    } catch (const AIError &error) {
        outcome.error = error;
    } catch (const JSONWriteError &) {
        outcome.bodyUnwritable = true;
    } catch (...) {
        outcome.otherFailure = true;
    }
    return outcome;
}

} // namespace Nimbral::Test
