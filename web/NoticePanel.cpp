// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoticePanel.h"

#include "HtmlCharset.h"
#include "HtmlSanitizer.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QPalette>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

QTextCharFormat charFormat(const zrv::TextFormat& format)
{
    QTextCharFormat result;
    if (format.bold)
        result.setFontWeight(QFont::Bold);
    if (format.italic)
        result.setFontItalic(true);
    if (format.underline)
        result.setFontUnderline(true);
    // What Qt's HTML import makes of <font size>: steps away from the normal size 3, which the layout
    // turns into point sizes.
    if (format.size > 0)
        result.setProperty(QTextFormat::FontSizeAdjustment, format.size - 3);
    if (!format.link.empty()) {
        result.setAnchor(true);
        result.setAnchorHref(QString::fromStdString(format.link));
        // Underlined in the application's link colour, as Qt's HTML import shows a link; a colour set
        // inside the link (below) still wins, as it does there.
        result.setFontUnderline(true);
        result.setForeground(QGuiApplication::palette().link());
    }
    if (format.colour)
        result.setForeground(QColor(format.colour->red, format.colour->green, format.colour->blue));
    return result;
}

} // namespace

TWebBrowser::TWebBrowser(QWidget* parent)
    : QTextBrowser(parent)
{
    // A page shown here is never edited, so nothing needs undoing.
    document()->setUndoRedoEnabled(false);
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
    // of their own, and the window thread only lays out the sanitizer's few bounded runs of text. The
    // page as it came could keep the text layout busy for minutes (nested tables, huge cell spacings).
    auto shown = std::make_shared<std::optional<std::vector<zrv::Paragraph>>>();
    QThread* reading = QThread::create([shown, bytes = fetch->bytes(), contentType = fetch->contentType(),
                                           base = m_pageUrl.toEncoded().toStdString()] {
        if (const std::optional<QString> page = zrv::decodeHtml(bytes, contentType))
            *shown = zrv::sanitizeHtml(page->toStdString(), base);
    });
    reading->setParent(this);
    m_reading = reading;
    connect(reading, &QThread::finished, this, [this, reading, shown] {
        reading->deleteLater();
        if (m_reading != reading)
            return; // a newer page is on its way
        m_reading = nullptr;
        if (!*shown) {
            showUnavailable();
            return;
        }
        showParagraphs(**shown);
        emit loadFinished(true);
    });
    reading->start();
}

void TWebBrowser::showParagraphs(const std::vector<zrv::Paragraph>& paragraphs)
{
    QTextDocument* shown = document();
    shown->clear();
    // The gap Qt's HTML import leaves around a paragraph, which the panel has always had.
    QTextBlockFormat paragraphFormat;
    paragraphFormat.setTopMargin(12);
    paragraphFormat.setBottomMargin(12);
    QTextCursor cursor(shown);
    cursor.beginEditBlock();
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (i == 0)
            cursor.setBlockFormat(paragraphFormat);
        else
            cursor.insertBlock(paragraphFormat, QTextCharFormat());
        for (const zrv::TextRun& run : paragraphs[i].runs) {
            // A "\n" given to the cursor would start a new paragraph.
            QString text = QString::fromStdString(run.text);
            text.replace(u'\n', QChar::LineSeparator);
            cursor.insertText(text, charFormat(run.format));
        }
    }
    cursor.endEditBlock();
    // From the top of the page, as a newly set text is shown.
    setTextCursor(QTextCursor(shown));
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
