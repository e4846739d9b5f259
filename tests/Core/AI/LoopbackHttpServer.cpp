/*
 * Serves canned HTTP replies on loopback so provider tests can inspect real wire traffic. The
 * constructor listens on an OS-chosen localhost port. onNewConnection tracks each socket and wires
 * its signals. onReadyRead gathers bytes per socket until the headers and the full Content-Length
 * body are in, then records the request and writes the next queued reply, or a default CannedReply
 * when the queue is empty. Sockets and their buffers are dropped together on disconnect, and the
 * destructor cuts off any socket still open.
 */
#include "LoopbackHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

namespace Nimbral::Test {

// Linear scan in arrival order; the comparison ignores case, so "content-type" matches
// "Content-Type".
bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Returns the first matching value and an empty array when none matches, so an absent header and
// an empty-valued one read the same here.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Only an object or array comes back; an empty body or one that does not parse to either gives
// Undefined, which tests can tell apart from an empty object.
QJsonValue RecordedRequest::jsonBody() const
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    return QJsonValue(QJsonValue::Undefined);
}

LoopbackHttpServer::LoopbackHttpServer()
{
    // Port 0 lets the OS pick a free port; port() and baseURL() read it back afterwards.
    m_server.listen(QHostAddress::LocalHost, 0);
    // Passing this as context ties the connection to the server's lifetime.
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { onNewConnection(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Sockets still open (a reply held back) must not call back into a
    // half-destroyed server.
    for (QTcpSocket *socket : std::as_const(m_sockets)) {
        // Cutting the signals first keeps the disconnected lambda, which edits m_buffers and
        // m_sockets, from running while abort() closes the socket.
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->abort();
    }
}

QString LoopbackHttpServer::baseURL() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

quint16 LoopbackHttpServer::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    // Closing releases the port, so nothing listens there unless another process binds it later.
    probe.close();
    return port;
}

void LoopbackHttpServer::onNewConnection()
{
    // One newConnection signal can cover several waiting sockets, so drain them all.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_sockets.append(socket);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            m_sockets.removeOne(socket);
            // deleteLater, because the socket is still emitting the signal that runs this lambda.
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::onReadyRead(QTcpSocket *socket)
{
    // operator[] makes an empty buffer on the socket's first read.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Until the blank line ending the headers arrives, wait for more data.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    RecordedRequest request;
    // Splitting on '\n' leaves a trailing '\r' on each line; trimmed() below strips it.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // "POST /api/cloud-ai HTTP/1.1" gives method "POST" and target "/api/cloud-ai"; value() yields
    // empty arrays if parts are missing.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Skips lines with no colon or with an empty name before it.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        // A non-numeric length converts to 0, so the body is then taken as empty.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    // With headerEnd 100 and Content-Length 20 the request is complete at 124 bytes: headers, the
    // four-byte separator, then the body.
    if (buffer.size() < headerEnd + 4 + contentLength)
        return;
    request.body = buffer.mid(headerEnd + 4, contentLength);
    // The buffer is emptied after one request, so any further bytes already read on this
    // connection are discarded.
    buffer.clear();
    m_requests.append(request);

    const CannedReply reply = m_replies.isEmpty() ? CannedReply() : m_replies.dequeue();
    // A hanging reply is still consumed and the request still recorded; the socket stays open
    // until the client or the destructor closes it.
    if (reply.hang)
        return;
    // The reason phrase is always "Canned"; clients see the status number alone.
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + " Canned\r\n";
    for (const auto &[name, value] : reply.headers)
        response += name + ": " + value + "\r\n";
    response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n";
    response += reply.body;
    socket->write(response);
    // Writes queued before disconnectFromHost are flushed before the socket closes, so the client
    // gets the whole reply and then end of stream.
    socket->disconnectFromHost();
}

} // namespace Nimbral::Test
