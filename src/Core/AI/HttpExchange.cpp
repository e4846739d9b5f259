#include "AI/HttpExchange.h"

#include "AI/AIError.h"
#include "AI/WireFormat.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace Nimbral::HttpExchange {

namespace {

void deleteLaterDeleter(QNetworkAccessManager *manager)
{
    manager->deleteLater();
}

// Connection-level failures (and time-outs), as opposed to the HTTP
// statuses that Qt also reports as errors.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

} // namespace

std::shared_ptr<QNetworkAccessManager> makeNetworkManager()
{
    auto *manager = new QNetworkAccessManager;
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Deleted through the event loop: the last owner may be a reply's own
    // finished handler.
    return std::shared_ptr<QNetworkAccessManager>(manager, deleteLaterDeleter);
}

std::shared_ptr<QNetworkAccessManager> sharedNetworkManager()
{
    // Parented to the application so it goes away with it; the shared
    // pointer does not own it.
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) {
        shared = new QNetworkAccessManager(QCoreApplication::instance());
        shared->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return std::shared_ptr<QNetworkAccessManager>(shared.data(), [](QNetworkAccessManager *) {});
}

QFuture<HttpReply> postJson(const std::shared_ptr<QNetworkAccessManager> &network, QNetworkRequest request,
                            const QByteArray &body, const CancelToken &cancel, int timeoutMs,
                            const QString &secret)
{
    if (cancel.isCancelled())
        return failedFuture<HttpReply>(std::make_exception_ptr(AIError::cancelled()));

    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMs);

    auto promise = std::make_shared<QPromise<HttpReply>>();
    QFuture<HttpReply> future = promise->future();
    promise->start();

    QNetworkReply *reply = network->post(request, body);
    struct Transfer {
        QByteArray body;
        bool tooLarge = false;
    };
    auto transfer = std::make_shared<Transfer>();
    const auto refuse = [reply, transfer] {
        transfer->tooLarge = true;
        transfer->body.clear();
        reply->abort();
    };

    // Queued, so whoever cancels never runs the caller's continuations from
    // inside its own call.
    QObject::connect(cancel.notifier(), &CancelNotifier::cancelled, reply, &QNetworkReply::abort,
                     Qt::QueuedConnection);
    // The announced size stops an honest huge reply early; the cap itself
    // counts what reading yields, which is the decompressed body.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [transfer, refuse](qint64, qint64 total) {
        if (!transfer->tooLarge && total > maxReplyBytes)
            refuse();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, refuse] {
        if (transfer->tooLarge)
            return;
        transfer->body += reply->read(maxReplyBytes + 1 - transfer->body.size());
        if (transfer->body.size() > maxReplyBytes)
            refuse();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise, transfer, cancel, network, secret] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        auto fail = [&](const AIError &aiError) {
            promise->setException(std::make_exception_ptr(aiError));
            promise->finish();
        };
        if (cancel.isCancelled())
            return fail(AIError::cancelled());
        if (!transfer->tooLarge && reply->bytesAvailable() > 0) {
            transfer->body += reply->read(maxReplyBytes + 1 - transfer->body.size());
            transfer->tooLarge = transfer->body.size() > maxReplyBytes || reply->bytesAvailable() > 0;
        }
        if (transfer->tooLarge)
            return fail(AIError::decoding(QStringLiteral("response too large")));
        if (error == QNetworkReply::OperationCanceledError)
            // Nothing but the transfer time-out aborts a reply here.
            return fail(AIError::timedOut());
        // A success status whose transfer still failed (a broken compressed
        // body, a connection cut mid-body) carries a partial body.
        const bool success = status.isValid() && status.toInt() >= 200 && status.toInt() < 300;
        if (isTransportError(error) || (error != QNetworkReply::NoError && (success || !status.isValid())))
            return fail(AIError::network(sanitizedMessage(reply->errorString(), secret)));
        if (!status.isValid())
            return fail(AIError::network(QStringLiteral("no response")));
        promise->addResult(HttpReply{status.toInt(), std::move(transfer->body)});
        promise->finish();
    });
    return future;
}

QString sanitizedMessage(QString text, const QString &secret)
{
    if (!secret.isEmpty())
        text.replace(secret, QStringLiteral("[redacted]"));
    if (text.size() > maxMessageChars) {
        text.truncate(maxMessageChars);
        text += QChar(0x2026);
    }
    return text;
}

QString errorMessage(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonValue error = document.object().value(QLatin1String("error"));
        if (error.isObject()) {
            const QJsonValue message = error.toObject().value(QLatin1String("message"));
            if (message.isString())
                return message.toString();
        }
    }
    return WireFormat::decodeUtf8(body).value_or(QString());
}

} // namespace Nimbral::HttpExchange
