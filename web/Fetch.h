// SPDX-License-Identifier: GPL-3.0-or-later
// One download held to its limits: only safe addresses, a size cap applied as bytes arrive, a bounded read
// buffer, a stall timeout, an overall deadline or a minimum rate. The notice panel and the update check both
// fetch through it.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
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
        Missing, // the server answered with something other than the file (404, 500 and the like)
        TooLarge, // more than maxBytes arrived, or were announced
        TimedOut, // past the overall deadline, or slower than the minimum rate
        Cancelled,
    };
    Q_ENUM(Outcome)

    // Qt's read buffer of the reply: what the network thread may hold for us beyond what we have read.
    static constexpr qint64 ReadBufferBytes = 64 * 1024;
    // Small files (a page, the update information) must be complete within this time.
    static constexpr std::chrono::milliseconds DefaultDeadline { 30'000 };

    Fetch(QNetworkAccessManager& network, const QUrl& url, qint64 maxBytes,
        std::chrono::milliseconds stallTimeout, QObject* parent = nullptr);
    ~Fetch() override;

    // Set before start(). Zero turns the deadline off (for large files: use a minimum rate instead).
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    // After the first window, every window of this length must bring at least bytesPerSecond on average.
    // A drip that keeps the stall timeout at bay is ended by it.
    void setMinimumRate(qint64 bytesPerSecond, std::chrono::milliseconds window)
    {
        m_minimumRate = bytesPerSecond;
        m_rateWindow = window;
    }

    // Connect to finished() first: a refused address finishes at once.
    void start();
    void cancel();

    Outcome outcome() const { return m_outcome; }
    const QByteArray& bytes() const { return m_bytes; }
    // Of the reply: its HTTP status (0 before one came), its Content-Type header and the address it came
    // from, after redirects.
    int httpStatus() const { return m_status; }
    const QByteArray& contentType() const { return m_contentType; }
    const QUrl& finalUrl() const { return m_finalUrl; }

signals:
    void progress(qint64 received);
    void finished(zrv::Fetch::Outcome outcome);

private:
    void headersArrived();
    void readAvailable();
    void replyFinished();
    void checkRate();
    void stop(Outcome outcome);

    QNetworkAccessManager& m_network;
    QUrl m_url;
    qint64 m_maxBytes;
    std::chrono::milliseconds m_stallTimeout;
    std::chrono::milliseconds m_deadline = DefaultDeadline;
    qint64 m_minimumRate = 0;
    std::chrono::milliseconds m_rateWindow { 30'000 };
    QTimer m_deadlineTimer;
    QTimer m_rateTimer;
    qint64 m_bytesAtWindowStart = 0;
    bool m_firstWindow = true;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_bytes;
    int m_status = 0;
    QByteArray m_contentType;
    QUrl m_finalUrl;
    Outcome m_outcome = Outcome::Running;
};

} // namespace zrv
