// SPDX-License-Identifier: GPL-3.0-or-later
#include "Fetch.h"

#include "UrlPolicy.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace zrv {

namespace {

int statusOf(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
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
    guardRedirects(m_reply, [this] { stop(Outcome::Refused); });
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        // A reply that announces more than may arrive is given up before its body comes.
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (statusOf(m_reply) == 200 && length.isValid() && length.toLongLong() > m_maxBytes)
            stop(Outcome::TooLarge);
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &Fetch::readAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &Fetch::replyFinished);
}

void Fetch::cancel()
{
    if (m_outcome == Outcome::Running)
        stop(Outcome::Cancelled);
}

void Fetch::readAvailable()
{
    if (!m_reply || !m_reply->isOpen())
        return;
    const QByteArray chunk = m_reply->readAll();
    // Only the body of a 200 reply is the file; redirects and error pages are not kept.
    if (statusOf(m_reply) != 200)
        return;
    if (m_bytes.size() + chunk.size() > m_maxBytes) {
        stop(Outcome::TooLarge);
        return;
    }
    m_bytes += chunk;
    if (!chunk.isEmpty())
        emit progress(m_bytes.size());
}

void Fetch::replyFinished()
{
    readAvailable();
    if (m_outcome != Outcome::Running || !m_reply)
        return;
    const int status = statusOf(m_reply);
    m_contentType = m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    m_finalUrl = m_reply->url();
    if (m_reply->error() == QNetworkReply::NoError)
        stop(status == 200 ? Outcome::Done : Outcome::Missing);
    else if (status >= 300)
        stop(Outcome::Missing);
    else
        stop(Outcome::Unreachable);
}

void Fetch::stop(Outcome outcome)
{
    m_outcome = outcome;
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (outcome != Outcome::Done)
        m_bytes.clear();
    emit finished(outcome);
}

} // namespace zrv
