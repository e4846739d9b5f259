#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QQueue>
#include <QTcpServer>

class QTcpSocket;

namespace Nimbral::Test {

// One request as it arrived on the wire.
struct RecordedRequest {
    QByteArray method;
    QByteArray target; // path and query
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Case-insensitive header lookup.
    bool hasHeader(const QByteArray &name) const;
    QByteArray header(const QByteArray &name) const;
    QJsonValue jsonBody() const;
};

// What the server answers with.
struct CannedReply {
    int status = 200;
    QByteArray body = "{}";
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};
    bool hang = false; // accept the request and never answer
};

// A tiny HTTP/1.1 server on 127.0.0.1 (ephemeral port) that records each
// request and answers with the queued replies in order (then "{}" 200).
class LoopbackHttpServer : public QObject {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    QString baseURL() const;
    quint16 port() const { return m_server.serverPort(); }
    void enqueue(const CannedReply &reply) { m_replies.enqueue(reply); }
    const QList<RecordedRequest> &requests() const { return m_requests; }

    // A port on which nothing listens (bound once, then released).
    static quint16 closedPort();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    QTcpServer m_server;
    QList<QTcpSocket *> m_sockets;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QQueue<CannedReply> m_replies;
    QList<RecordedRequest> m_requests;
};

} // namespace Nimbral::Test
