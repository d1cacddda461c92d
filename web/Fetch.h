// SPDX-License-Identifier: GPL-3.0-or-later
// One download held to its limits: only safe addresses, a size cap, a stall timeout. The notice panel and
// the update check both fetch through it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

namespace zrv {

class Fetch : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Running,
        Done, // the server's 200 reply, complete, within maxBytes
        Refused, // the address, or a redirect, is not allowed
        Unreachable, // no connection, or it broke or stalled before the reply was complete
        Missing, // the server answered with something other than the file (404 and the like)
        TooLarge, // more than maxBytes arrived
        Cancelled,
    };
    Q_ENUM(Outcome)

    Fetch(QNetworkAccessManager& network, const QUrl& url, qint64 maxBytes,
        std::chrono::milliseconds stallTimeout, QObject* parent = nullptr);
    ~Fetch() override;

    // Connect to finished() first: a refused address finishes at once.
    void start();
    void cancel();

    Outcome outcome() const { return m_outcome; }
    const QByteArray& bytes() const { return m_bytes; }
    // Of the finished reply: its Content-Type header and the address it came from, after redirects.
    const QByteArray& contentType() const { return m_contentType; }
    const QUrl& finalUrl() const { return m_finalUrl; }

signals:
    void progress(qint64 received);
    void finished(zrv::Fetch::Outcome outcome);

private:
    void readAvailable();
    void replyFinished();
    void stop(Outcome outcome);

    QNetworkAccessManager& m_network;
    QUrl m_url;
    qint64 m_maxBytes;
    std::chrono::milliseconds m_stallTimeout;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_bytes;
    QByteArray m_contentType;
    QUrl m_finalUrl;
    Outcome m_outcome = Outcome::Running;
};

} // namespace zrv
