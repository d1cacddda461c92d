// SPDX-License-Identifier: GPL-3.0-or-later
// A web server on 127.0.0.1 for tests: it answers each path with a reply set in advance (all of it, part of
// it, a byte at a time, or it closes the connection, or never answers), and records what it is asked. The
// one canned server of the tests: the notice panel's, the page opener's and the update check's.
#pragma once

#include <QByteArrayList>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>

namespace zrv::test {

struct CannedReply
{
    enum class Kind { Send, Close, Hang };
    // After what is sent: close the connection, keep it open in silence, or send the rest a byte at a time.
    enum class Then { Close, Hang, Drip };
    Kind kind = Kind::Send;
    QByteArray bytes; // the whole response
    qsizetype sent = -1; // how much of bytes goes out at once; -1: all
    Then then = Then::Close;
    std::chrono::milliseconds dripInterval { 100 };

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
    static CannedReply file(const QByteArray& body)
    {
        return http(200, "Content-Type: application/octet-stream\r\n", body);
    }
    static CannedReply notFound() { return http(404, "Content-Type: text/plain\r\n", "not here"); }
    static CannedReply redirect(const QUrl& to)
    {
        return http(302, "Location: " + to.toEncoded() + "\r\n", {});
    }

    // Sends the head and the first bodyBytes of the body, then does what next says.
    CannedReply cutAfter(qsizetype bodyBytes, Then next) const
    {
        CannedReply cut = *this;
        cut.sent = bytes.indexOf("\r\n\r\n") + 4 + bodyBytes;
        cut.then = next;
        return cut;
    }
    CannedReply dripping(qsizetype bodyBytesAtOnce, std::chrono::milliseconds interval) const
    {
        CannedReply drip = cutAfter(bodyBytesAtOnce, Then::Drip);
        drip.dripInterval = interval;
        return drip;
    }
};

class CannedHttpServer
{
public:
    CannedHttpServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qFatal("the test server cannot listen on 127.0.0.1: %s", qPrintable(m_server.errorString()));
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
    void serve(const QString& path, const CannedReply& reply) { route(path.toUtf8(), reply); }
    // For paths without a route; a 404 page unless set otherwise.
    void setFallback(const CannedReply& reply) { m_fallback = reply; }

    // "GET /page HTTP/1.1", "CONNECT host:443 HTTP/1.1", ... in the order they came.
    const QByteArrayList& requests() const { return m_requests; }
    // The paths of those requests.
    QStringList paths() const
    {
        QStringList result;
        for (const QByteArray& line : m_requests)
            result.append(QString::fromUtf8(line.split(' ').value(1)));
        return result;
    }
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
        if (socket->property("answered").toBool()) {
            socket->readAll();
            return;
        }
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QByteArray requestLine = buffer.left(buffer.indexOf("\r\n"));
        buffer.remove(0, headEnd + 4);
        m_requests.append(requestLine);
        socket->setProperty("answered", true);

        const QByteArrayList parts = requestLine.split(' ');
        const QByteArray path = parts.size() > 1 ? parts.at(1) : QByteArray();
        const CannedReply reply = m_routes.value(path, m_fallback);
        switch (reply.kind) {
        case CannedReply::Kind::Send:
            socket->write(reply.sent < 0 ? reply.bytes : reply.bytes.left(reply.sent));
            if (reply.sent >= 0 && reply.then == CannedReply::Then::Drip)
                drip(socket, reply.bytes.mid(reply.sent), reply.dripInterval);
            else if (reply.sent < 0 || reply.then == CannedReply::Then::Close)
                socket->disconnectFromHost();
            break;
        case CannedReply::Kind::Close:
            socket->abort();
            break;
        case CannedReply::Kind::Hang:
            break;
        }
    }

    static void drip(QTcpSocket* socket, const QByteArray& rest, std::chrono::milliseconds interval)
    {
        auto* timer = new QTimer(socket);
        auto left = std::make_shared<QByteArray>(rest);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, left] {
            if (left->isEmpty()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(left->left(1));
            left->remove(0, 1);
        });
        timer->start(interval);
    }

    QTcpServer m_server;
    QHash<QByteArray, CannedReply> m_routes;
    CannedReply m_fallback = CannedReply::http(404, "Content-Type: text/html\r\n", "<p>Not Found</p>");
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QByteArrayList m_requests;
};

// A loopback address where nothing listens.
inline QUrl unreachableUrl(const QString& path)
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}

} // namespace zrv::test
