// SPDX-License-Identifier: GPL-3.0-or-later
#include "Fetch.h"

#include "UrlPolicy.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace zrv {

namespace {

int statusOf(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool isRedirect(int status)
{
    return status >= 300 && status < 400;
}

} // namespace

Fetch::Fetch(QNetworkAccessManager& network, const QUrl& url, qint64 maxBytes,
    std::chrono::milliseconds stallTimeout, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_url(url)
    , m_maxBytes(maxBytes)
    , m_stallTimeout(stallTimeout)
{
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, [this] { stop(Outcome::TimedOut); });
    connect(&m_rateTimer, &QTimer::timeout, this, &Fetch::checkRate);
}

Fetch::~Fetch()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void Fetch::start()
{
    if (!isAllowedUrl(m_url)) {
        stop(Outcome::Refused);
        return;
    }
    QNetworkRequest request(m_url);
    restrictRedirects(request);
    // Qt restarts this timer whenever bytes arrive: it ends a stalled transfer, not a slow one.
    request.setTransferTimeout(static_cast<int>(m_stallTimeout.count()));
    m_reply = m_network.get(request);
    // Without a bound Qt reads as fast as the server sends, whether or not anyone reads the reply: the cap
    // would then only apply to what has long been held in memory.
    m_reply->setReadBufferSize(ReadBufferBytes);
    guardRedirects(m_reply, this, [this] { stop(Outcome::Refused); });
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &Fetch::headersArrived);
    connect(m_reply, &QNetworkReply::readyRead, this, &Fetch::readAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &Fetch::replyFinished);
    // The program's end must not wait for a server.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &Fetch::cancel);
    if (m_deadline.count() > 0)
        m_deadlineTimer.start(m_deadline);
    if (m_minimumRate > 0 && m_rateWindow.count() > 0)
        m_rateTimer.start(m_rateWindow);
}

void Fetch::cancel()
{
    if (m_outcome == Outcome::Running)
        stop(Outcome::Cancelled);
}

void Fetch::headersArrived()
{
    if (!m_reply)
        return;
    m_status = statusOf(m_reply);
    // A redirect is judged by guardRedirects(); anything else but a 200 is not the file, and its body,
    // however long, is never read.
    if (m_status == 0 || isRedirect(m_status))
        return;
    if (m_status != 200) {
        stop(Outcome::Missing);
        return;
    }
    // A reply that announces more than may arrive is given up before its body comes.
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > m_maxBytes) {
        stop(Outcome::TooLarge);
        return;
    }
    // Reserved once, so that growing never holds the old and the new copy at the same time; pages that are
    // never written do not count against the process.
    m_bytes.reserve(length.isValid() ? std::max<qint64>(length.toLongLong(), 0) : m_maxBytes);
}

void Fetch::readAvailable()
{
    if (!m_reply || !m_reply->isOpen() || statusOf(m_reply) != 200)
        return;
    // Counted before it is read: what lies beyond the cap never enters our memory.
    if (m_bytes.size() + m_reply->bytesAvailable() > m_maxBytes) {
        stop(Outcome::TooLarge);
        return;
    }
    const QByteArray chunk = m_reply->readAll();
    m_bytes += chunk;
    if (!chunk.isEmpty())
        emit progress(m_bytes.size());
}

void Fetch::replyFinished()
{
    if (m_outcome != Outcome::Running || !m_reply)
        return;
    m_status = statusOf(m_reply);
    readAvailable();
    if (m_outcome != Outcome::Running || !m_reply)
        return;
    m_contentType = m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    m_finalUrl = m_reply->url();
    if (isRedirect(m_status)) {
        // A redirect that was not followed: Qt itself refuses some (to file:, or too many of them).
        stop(Outcome::Refused);
    } else if (m_reply->error() == QNetworkReply::NoError) {
        stop(m_status == 200 ? Outcome::Done : Outcome::Missing);
    } else if (m_status >= 400) {
        stop(Outcome::Missing);
    } else {
        stop(Outcome::Unreachable);
    }
}

void Fetch::checkRate()
{
    const qint64 received = m_bytes.size() - m_bytesAtWindowStart;
    m_bytesAtWindowStart = m_bytes.size();
    // The first window pays for the look-up, the connection and the server's start.
    if (m_firstWindow) {
        m_firstWindow = false;
        return;
    }
    if (received * 1000 < m_minimumRate * m_rateWindow.count())
        stop(Outcome::TimedOut);
}

void Fetch::stop(Outcome outcome)
{
    if (m_outcome != Outcome::Running)
        return;
    m_outcome = outcome;
    m_deadlineTimer.stop();
    m_rateTimer.stop();
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        // Queued: called from one of the reply's own signals, an abort races with the error that Qt's
        // network thread is already reporting (and Qt warns about a second error). The read buffer bounds
        // what may still arrive meanwhile.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        reply->deleteLater();
    }
    if (outcome != Outcome::Done)
        m_bytes.clear();
    emit finished(outcome);
}

} // namespace zrv
