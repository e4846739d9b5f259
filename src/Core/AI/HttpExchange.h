#pragma once

#include "AI/CancelToken.h"

#include <QByteArray>
#include <QFuture>
#include <QNetworkRequest>
#include <QPromise>
#include <QString>

#include <exception>
#include <memory>

class QNetworkAccessManager;

namespace Nimbral {

// A reply that came back as an HTTP response, whatever its status.
struct HttpReply {
    int status = 0;
    QByteArray body;
};

// One POST exchange as the model providers make it: no redirects followed
// (a key must never be re-sent to another place), an inactivity time-out,
// a bounded reply, and our own cancel flag.
namespace HttpExchange {

inline constexpr int defaultTimeoutMs = 60'000;
// Model replies are a few kilobytes; anything near this is not a reply.
inline constexpr qint64 maxReplyBytes = 16 * 1024 * 1024;
// Longest service error text carried into an AIError.
inline constexpr int maxMessageChars = 1000;

// A manager of its own for one provider; it outlives the provider while a
// request is still in flight.
std::shared_ptr<QNetworkAccessManager> makeNetworkManager();
// The one manager shared by every cloud request (owned by the application).
std::shared_ptr<QNetworkAccessManager> sharedNetworkManager();

// A JSON POST to `url`. The future ends with the reply, or with
// AIError::cancelled (our token), AIError::network (transport failure,
// time-out, no HTTP response) or AIError::decoding (reply too large).
// `secret` is blanked out of any transport text that might echo it.
QFuture<HttpReply> postJson(const std::shared_ptr<QNetworkAccessManager> &network, QNetworkRequest request,
                            const QByteArray &body, const CancelToken &cancel, int timeoutMs,
                            const QString &secret);

// Text from a service made fit for an error: the secret blanked out and the
// length bounded.
QString sanitizedMessage(QString text, const QString &secret);

// The "error"."message" text of a JSON error body, else the whole body as
// UTF-8, else the empty text.
QString errorMessage(const QByteArray &body);

template<typename T>
QFuture<T> failedFuture(std::exception_ptr error)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.setException(error);
    promise.finish();
    return future;
}

} // namespace HttpExchange

} // namespace Nimbral
