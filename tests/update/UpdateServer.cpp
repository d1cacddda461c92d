// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateServer.h"

#include <QTcpSocket>

namespace zrv::test {

// Port 0 lets the system pick a free port, which url() reads back. Each accepted socket is
// parented to this object so it is deleted with the server, and every readyRead on it calls
// answer.
UpdateServer::UpdateServer()
{
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("the test server cannot listen on 127.0.0.1: %s", qPrintable(m_server.errorString()));
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        }
    });
}

QUrl UpdateServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void UpdateServer::answer(QTcpSocket* socket)
{
    // A request can arrive over several reads, so the bytes so far are kept on the socket until
    // the blank line ending the headers appears; the "answered" flag stops later data on the same
    // socket from getting a second reply.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);

    // The path is the request line's second word: "GET /a HTTP/1.1" gives "/a". It is recorded
    // before the lookup, and a path with no canned reply gets notFound.
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
    m_requests.append(path);
    const CannedReply reply = m_replies.value(path, CannedReply::notFound());

    // The announced length and the bytes sent are set apart, so a reply can claim more or less
    // than it delivers.
    const qint64 length = reply.contentLength >= 0 ? reply.contentLength : reply.body.size();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Canned\r\n";
    head += "Content-Type: application/octet-stream\r\nConnection: close\r\n";
    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    if (!reply.location.isEmpty())
        head += "Location: " + reply.location + "\r\n";
    socket->write(head + "\r\n");
    socket->write(reply.sendBytes >= 0 ? reply.body.left(reply.sendBytes) : reply.body);
    // With Then::Hang the socket is left open and nothing more is written.
    if (reply.then == CannedReply::Then::Close)
        socket->disconnectFromHost();
}

// Borrows a free port from a listener that is closed at once, so nothing listens there unless
// another process takes the port in the meantime.
QUrl unreachableUrl(const QString& path)
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}

} // namespace zrv::test
