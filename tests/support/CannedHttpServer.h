// SPDX-License-Identifier: GPL-3.0-or-later
// A web server on 127.0.0.1 for tests: it answers each path with a reply set in advance (or closes the
// connection, or never answers), and records the request line of everything it is asked.
#pragma once

#include <QByteArrayList>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace zrv::test {

struct CannedReply
{
    enum class Kind { Send, Close, Hang };
    Kind kind = Kind::Send;
    QByteArray bytes;

    static CannedReply send(const QByteArray& bytes) { return { Kind::Send, bytes }; }
    static CannedReply close() { return { Kind::Close, {} }; }
    static CannedReply hang() { return { Kind::Hang, {} }; }

    // A whole HTTP response. Content-Length is added unless the headers say "Connection: close"
    // (the body then ends where the connection does).
    static CannedReply http(int status, const QByteArray& headers, const QByteArray& body)
    {
        QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + " Canned\r\n" + headers;
        if (!headers.toLower().contains("connection: close"))
            response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        return send(response + "\r\n" + body);
    }
};

class CannedHttpServer
{
public:
    CannedHttpServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    ~CannedHttpServer()
    {
        // The sockets still open say goodbye as they go; they must not reach the parts already gone.
        for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>()) {
            socket->disconnect();
            delete socket;
        }
    }
    CannedHttpServer(const CannedHttpServer&) = delete;
    CannedHttpServer& operator=(const CannedHttpServer&) = delete;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
    }

    void route(const QByteArray& path, const CannedReply& reply) { m_routes.insert(path, reply); }
    // For paths without a route; a 404 page unless set otherwise.
    void setFallback(const CannedReply& reply) { m_fallback = reply; }

    // "GET /page HTTP/1.1", "CONNECT host:443 HTTP/1.1", ... in the order they came.
    const QByteArrayList& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        }
    }

    void answer(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QByteArray requestLine = buffer.left(buffer.indexOf("\r\n"));
        buffer.remove(0, headEnd + 4);
        m_requests.append(requestLine);

        const QByteArrayList parts = requestLine.split(' ');
        const QByteArray path = parts.size() > 1 ? parts.at(1) : QByteArray();
        const CannedReply reply = m_routes.value(path, m_fallback);
        switch (reply.kind) {
        case CannedReply::Kind::Send:
            socket->write(reply.bytes);
            socket->disconnectFromHost();
            break;
        case CannedReply::Kind::Close:
            socket->abort();
            break;
        case CannedReply::Kind::Hang:
            break;
        }
    }

    QTcpServer m_server;
    QHash<QByteArray, CannedReply> m_routes;
    CannedReply m_fallback = CannedReply::http(404, "Content-Type: text/html\r\n", "<p>Not Found</p>");
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QByteArrayList m_requests;
};

} // namespace zrv::test
