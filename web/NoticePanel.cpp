// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoticePanel.h"

#include "HtmlCharset.h"
#include "HtmlSanitizer.h"

#include <QNetworkAccessManager>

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
    delete m_fetch;
    m_pageUrl = url;
    m_fetch
        = new zrv::Fetch(*m_network, url, m_sizeLimit, std::chrono::milliseconds(m_transferTimeoutMs), this);
    connect(m_fetch, &zrv::Fetch::finished, this, &TWebBrowser::finishLoading);
    m_fetch->start();
}

void TWebBrowser::finishLoading(zrv::Fetch::Outcome outcome)
{
    zrv::Fetch* fetch = m_fetch;
    fetch->deleteLater();
    m_fetch = nullptr;
    const std::optional<QString> page = outcome == zrv::Fetch::Outcome::Done
        ? zrv::decodeHtml(fetch->bytes(), fetch->contentType())
        : std::nullopt;
    if (!page) {
        showUnavailable();
        return;
    }
    m_pageUrl = fetch->finalUrl();
    // The page as it came could keep the text layout busy for minutes (nested tables, huge cell
    // spacings); only the sanitizer's small, flat document reaches it.
    const QString shown = zrv::sanitizeHtml(*page, m_pageUrl);
    if (shown.size() > zrv::MaxSanitizedHtmlCharacters) {
        showUnavailable();
        return;
    }
    setHtml(shown);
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
