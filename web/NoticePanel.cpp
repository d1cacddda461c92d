// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoticePanel.h"

#include "HtmlCharset.h"
#include "HtmlSanitizer.h"

#include <QNetworkAccessManager>
#include <QThread>

#include <memory>
#include <optional>

TWebBrowser::TWebBrowser(QWidget* parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &TWebBrowser::openLink);
}

QString TWebBrowser::unavailableText()
{
    return tr("公告暂时无法显示。");
}

void TWebBrowser::Navigate(const QUrl& url)
{
    delete m_fetch;
    m_reading = nullptr;
    m_pageUrl = url;
    // Made at the first page, not with the panel: the network stack is not needed to show the window.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    m_fetch
        = new zrv::Fetch(*m_network, url, m_sizeLimit, std::chrono::milliseconds(m_transferTimeoutMs), this);
    connect(m_fetch, &zrv::Fetch::finished, this, &TWebBrowser::finishLoading);
    m_fetch->start();
}

TWebBrowser::~TWebBrowser()
{
    // A page still being read on its thread: its work is bounded, and the thread must end before it is
    // destroyed with this panel.
    for (QThread* thread : findChildren<QThread*>(Qt::FindDirectChildrenOnly))
        thread->wait();
}

void TWebBrowser::finishLoading(zrv::Fetch::Outcome outcome)
{
    zrv::Fetch* fetch = m_fetch;
    fetch->deleteLater();
    m_fetch = nullptr;
    if (outcome != zrv::Fetch::Outcome::Done) {
        showUnavailable();
        return;
    }
    m_pageUrl = fetch->finalUrl();
    // Decoding and parsing half a megabyte takes longer than the window may wait: both run on a thread
    // of their own, and the window thread only lays out the sanitizer's small, flat document. The page
    // as it came could keep the text layout busy for minutes (nested tables, huge cell spacings).
    auto shown = std::make_shared<std::optional<QString>>();
    QThread* reading = QThread::create(
        [shown, bytes = fetch->bytes(), contentType = fetch->contentType(), base = m_pageUrl] {
            if (const std::optional<QString> page = zrv::decodeHtml(bytes, contentType))
                *shown = zrv::sanitizeHtml(*page, base);
        });
    reading->setParent(this);
    m_reading = reading;
    connect(reading, &QThread::finished, this, [this, reading, shown] {
        reading->deleteLater();
        if (m_reading != reading)
            return; // a newer page is on its way
        m_reading = nullptr;
        if (!*shown || (*shown)->size() > zrv::MaxSanitizedHtmlCharacters) {
            showUnavailable();
            return;
        }
        setHtml(**shown);
        emit loadFinished(true);
    });
    reading->start();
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
