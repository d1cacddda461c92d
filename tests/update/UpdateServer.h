// SPDX-License-Identifier: GPL-3.0-or-later
// A small HTTP server on 127.0.0.1 with canned replies, for the update check's tests.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

namespace zrv::test {

struct CannedReply
{
    enum class Then {
        Close, // close the connection after what was sent
        Hang, // keep the connection open and send nothing more
    };

    int status = 200;
    QByteArray body;
    qint64 contentLength = -1; // the Content-Length announced; -1: the body's size
    qint64 sendBytes = -1; // how much of the body is sent; -1: all of it
    Then then = Then::Close;
    QByteArray location; // for redirects

    static CannedReply file(const QByteArray& body) { return { 200, body, -1, -1, Then::Close, {} }; }
    static CannedReply notFound() { return { 404, QByteArrayLiteral("not here"), -1, -1, Then::Close, {} }; }
    static CannedReply redirect(const QUrl& to) { return { 302, {}, -1, -1, Then::Close, to.toEncoded() }; }
};

class UpdateServer : public QObject
{
    Q_OBJECT
public:
    UpdateServer();

    QUrl url(const QString& path) const;
    void serve(const QString& path, const CannedReply& reply) { m_replies.insert(path, reply); }
    // The paths asked for, in order.
    const QStringList& requests() const { return m_requests; }

private:
    void answer(QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QString, CannedReply> m_replies;
    QStringList m_requests;
};

// A loopback address where nothing listens.
QUrl unreachableUrl(const QString& path);

} // namespace zrv::test
