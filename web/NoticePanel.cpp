// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoticePanel.h"

#include "HtmlCharset.h"
#include "UrlPolicy.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

TWebBrowser::TWebBrowser(QWidget* parent)
    : QTextBrowser(parent)
    , m_network(new QNetworkAccessManager(this))
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &TWebBrowser::openLink);
}

QString TWebBrowser::unavailableText()
{
    return QStringLiteral("公告暂时无法显示。");
}

void TWebBrowser::Navigate(const QUrl& url)
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    m_body.clear();
    m_pageUrl = url;
    if (!zrv::isAllowedUrl(url)) {
        showUnavailable();
        return;
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(m_transferTimeoutMs);
    zrv::restrictRedirects(request);
    m_reply = m_network->get(request);
    zrv::guardRedirects(m_reply);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_sizeLimit)
            m_reply->abort();
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &TWebBrowser::readBody);
    connect(m_reply, &QNetworkReply::finished, this, &TWebBrowser::finishLoading);
}

void TWebBrowser::readBody()
{
    m_body += m_reply->readAll();
    if (m_body.size() > m_sizeLimit)
        m_reply->abort();
}

void TWebBrowser::finishLoading()
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError || m_body.size() > m_sizeLimit) {
        showUnavailable();
        return;
    }
    m_body += reply->readAll();
    const std::optional<QString> page
        = zrv::decodeHtml(m_body, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    m_body.clear();
    if (!page) {
        showUnavailable();
        return;
    }
    m_pageUrl = reply->url();
    setHtml(*page);
    emit loadFinished(true);
}

void TWebBrowser::showUnavailable()
{
    setPlainText(unavailableText());
    emit loadFinished(false);
}

void TWebBrowser::openLink(const QUrl& link)
{
    const QUrl target = m_pageUrl.resolved(link);
    // Only web pages: a page must not make the desktop open local files or other programs' schemes.
    if (target.scheme() == QLatin1String("https") || target.scheme() == QLatin1String("http"))
        emit linkClicked(target);
}

QVariant TWebBrowser::loadResource(int type, const QUrl& name)
{
    Q_UNUSED(type);
    Q_UNUSED(name);
    // Empty, not invalid: on an invalid answer QTextDocument goes and reads local files itself.
    return QByteArray();
}
