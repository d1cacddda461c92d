// SPDX-License-Identifier: GPL-3.0-or-later
// The small panel that shows the maker's notice page: a text view of the page reduced to text, paragraphs,
// simple formats and web links (by the HTML sanitizer), fetched and reduced in the background so that the
// window never waits for it.
#pragma once

#include "Fetch.h"

#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

#include <vector>

namespace zrv {
struct Paragraph;
}

class QNetworkAccessManager;
class QThread;

class TWebBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    static constexpr int DefaultTransferTimeoutMs = 15'000;
    static constexpr qint64 DefaultSizeLimit = 512 * 1024;

    explicit TWebBrowser(QWidget* parent = nullptr);
    ~TWebBrowser() override;

    // Starts loading the page and returns at once. Only https pages are loaded, and plain http ones on
    // loopback; a page that cannot be shown leaves unavailableText() in the panel.
    void Navigate(const QUrl& url);

    // The longest the transfer may stall before it is given up.
    void setTransferTimeout(int ms) { m_transferTimeoutMs = ms; }
    // Pages larger than this are not shown.
    void setSizeLimit(qint64 bytes) { m_sizeLimit = bytes; }

    static QString unavailableText();

signals:
    // A web link of the page was clicked; the address is absolute.
    void linkClicked(const QUrl& url);
    void loadFinished(bool ok);

protected:
    // Images and style sheets named by the page are not loaded: the panel stays small, asks the network
    // for nothing but the page itself and reads no local file that a page names.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void finishLoading(zrv::Fetch::Outcome outcome);
    void showParagraphs(const std::vector<zrv::Paragraph>& paragraphs);
    void showUnavailable();
    void openLink(const QUrl& link);

    QNetworkAccessManager* m_network = nullptr;
    QPointer<zrv::Fetch> m_fetch;
    QThread* m_reading = nullptr; // the page being decoded and sanitized, if any
    QUrl m_pageUrl;
    int m_transferTimeoutMs = DefaultTransferTimeoutMs;
    qint64 m_sizeLimit = DefaultSizeLimit;
};
