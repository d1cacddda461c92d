// SPDX-License-Identifier: GPL-3.0-or-later
// Which addresses the program may fetch and follow, and how page bytes become text.
#include "HtmlCharset.h"
#include "UrlPolicy.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

// A reply that only carries an address and records an abort: enough to drive guardRedirects().
class RecordingReply : public QNetworkReply
{
public:
    // Fills in only what a redirect check reads: the address the reply came from. The reply is
    // opened read-only so that it is an open device, as a reply in flight would be.
    explicit RecordingReply(const QUrl& url)
    {
        setUrl(url);
        open(QIODevice::ReadOnly);
    }
    // Nothing is torn down; the flag only records the call, so each row can compare it with its
    // expected "aborted" column after the redirect is emitted.
    void abort() override { aborted = true; }
    bool aborted = false;

protected:
    // The reply never carries a body, so every read reports end of data with -1.
    qint64 readData(char*, qint64) override { return -1; }
};

} // namespace

// Each test slot is paired with a _data slot that QTest runs first; its rows are then fed through
// QFETCH one at a time under their row names.
class WebCoreTest : public QObject
{
    Q_OBJECT
private slots:
    void allowedUrls_data();
    void allowedUrls();
    void allowedRedirects_data();
    void allowedRedirects();
    void redirectGuardLifetime_data();
    void redirectGuardLifetime();
    void pageCharset_data();
    void pageCharset();
    void pageText_data();
    void pageText();
};

// Read together, the rows give the rule: https is allowed to any host; plain http only to loopback
// (any 127.x address, localhost in any case, or [::1]). Names that merely begin like loopback are
// refused, as are other schemes, hostless, relative and empty addresses.
void WebCoreTest::allowedUrls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https remote") << "https://web.zorvat.example/html/gg_zrv_shutdown.html" << true;
    QTest::newRow("https with port") << "https://web.zorvat.example:8443/" << true;
    QTest::newRow("http remote") << "http://web.zorvat.example/html/gg_zrv_shutdown.html" << false;
    QTest::newRow("http remote address") << "http://192.0.2.7/" << false;
    QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8080/page" << true;
    QTest::newRow("http 127.8.9.10") << "http://127.8.9.10/" << true;
    QTest::newRow("http localhost") << "http://localhost:8080/" << true;
    QTest::newRow("http LOCALHOST") << "http://LOCALHOST/" << true;
    QTest::newRow("http [::1]") << "http://[::1]:8080/" << true;
    QTest::newRow("http name that starts like localhost") << "http://localhost.zorvat.example/" << false;
    QTest::newRow("http name that starts like 127") << "http://127.0.0.1.zorvat.example/" << false;
    QTest::newRow("ftp") << "ftp://web.zorvat.example/" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("https without host") << "https:///page" << false;
    QTest::newRow("relative") << "/html/gg_zrv_shutdown.html" << false;
    QTest::newRow("empty") << "" << false;
}

void WebCoreTest::allowedUrls()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QCOMPARE(zrv::isAllowedUrl(QUrl(url)), allowed);
}

// From an https page, the target must stay https or be a relative path, even when the http target
// is loopback. From a loopback page, the target may be another loopback address or https, but not
// plain remote http.
void WebCoreTest::allowedRedirects_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https to https elsewhere") << "https://web.zorvat.example/a"
                                              << "https://cdn.zorvat.example/b" << true;
    QTest::newRow("https to relative path") << "https://web.zorvat.example/a"
                                            << "/b" << true;
    QTest::newRow("https to http elsewhere") << "https://web.zorvat.example/a"
                                             << "http://web.zorvat.example/b" << false;
    QTest::newRow("https to http loopback") << "https://web.zorvat.example/a"
                                            << "http://127.0.0.1:631/" << false;
    QTest::newRow("https to http localhost") << "https://web.zorvat.example/a"
                                             << "http://localhost/" << false;
    QTest::newRow("loopback to loopback path") << "http://127.0.0.1:8080/a"
                                               << "/b" << true;
    QTest::newRow("loopback to localhost") << "http://127.0.0.1:8080/a"
                                           << "http://localhost:9090/b" << true;
    QTest::newRow("loopback to https elsewhere") << "http://127.0.0.1:8080/a"
                                                 << "https://web.zorvat.example/" << true;
    QTest::newRow("loopback to http elsewhere") << "http://127.0.0.1:8080/a"
                                                << "http://web.zorvat.example/" << false;
    QTest::newRow("https to file") << "https://web.zorvat.example/a"
                                   << "file:///etc/passwd" << false;
}

void WebCoreTest::allowedRedirects()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, allowed);
    QCOMPARE(zrv::isAllowedRedirect(QUrl(from), QUrl(to)), allowed);
}

// The receiver column picks how the refusal callback's owner ends up before the redirect arrives;
// the three flags then say what the test must observe.
void WebCoreTest::redirectGuardLifetime_data()
{
    QTest::addColumn<QString>("receiver"); // "alive", "disconnected", "gone" or "none"
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("refused"); // the callback ran
    QTest::addColumn<bool>("allowed"); // redirectAllowed() was emitted
    QTest::addColumn<bool>("aborted");

    QTest::newRow("alive, safe redirect") << "alive"
                                          << "https://cdn.zorvat.example/" << false << true << false;
    QTest::newRow("alive, unsafe redirect") << "alive"
                                            << "file:///etc/passwd" << true << false << false;
    QTest::newRow("disconnected from the reply") << "disconnected"
                                                 << "file:///etc/passwd" << false << false << false;
    QTest::newRow("receiver destroyed") << "gone"
                                        << "file:///etc/passwd" << false << false << false;
    QTest::newRow("without a receiver, unsafe") << "none"
                                                << "file:///etc/passwd" << false << false << true;
}

// The refusal callback belongs to its receiver: once the receiver has let go of the reply, or is gone, a
// late redirect must not reach it.
void WebCoreTest::redirectGuardLifetime()
{
    QFETCH(QString, receiver);
    QFETCH(QString, to);
    QFETCH(bool, refused);
    QFETCH(bool, allowed);
    QFETCH(bool, aborted);

    // The reply lives on the stack while the owner sits in a unique_ptr, so the "gone" row can
    // destroy the owner on its own and leave the reply behind.
    RecordingReply reply(QUrl(QStringLiteral("https://update.zorvat.example/file")));
    auto owner = std::make_unique<QObject>();
    bool called = false;
    // "none" uses the overload without a receiver; as its row shows, an unsafe redirect then
    // aborts the reply itself instead of calling anything.
    if (receiver == u"none")
        zrv::guardRedirects(&reply);
    else
        zrv::guardRedirects(&reply, owner.get(), [&called] { called = true; });
    // disconnect(owner) removes every connection from the reply's signals to that owner, and
    // destroying the owner makes Qt drop them too; either way the guard's callback must stay
    // silent and, per the rows, the reply is not aborted either.
    if (receiver == u"disconnected")
        reply.disconnect(owner.get());
    else if (receiver == u"gone")
        owner.reset();
    // The spy is attached only after the guard is set up, so it counts only the redirectAllowed
    // the guard emits in answer to the signal below.
    QSignalSpy allowedSpy(&reply, &QNetworkReply::redirectAllowed);
    // Qt signals are public, so the test can raise a redirect by hand without any network traffic.
    emit reply.redirected(QUrl(to));
    // In "alive, unsafe redirect" the callback runs but the reply is not aborted: with a receiver,
    // dealing with the refused redirect is left to that receiver.
    QCOMPARE(called, refused);
    QCOMPARE(allowedSpy.size(), allowed ? 1 : 0);
    QCOMPARE(reply.aborted, aborted);
}

// Precedence across rows: a byte order mark beats the header, and the header beats a meta tag.
// GB2312, GBK and GB_2312-80 labels all come back as GB18030, and a label Qt cannot decode comes
// back as x-unknown. The comparison is exact, so case matters: the header row expects "utf-8"
// while meta rows expect "UTF-8".
void WebCoreTest::pageCharset_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("charset");
    const QByteArray plain = "<html><head><title>t</title></head><body>x</body></html>";
    QTest::newRow("header") << plain << QByteArray("text/html; charset=UTF-8") << QByteArray("utf-8");
    QTest::newRow("header, quoted") << plain << QByteArray("text/html; charset=\"gbk\"")
                                    << QByteArray("GB18030");
    QTest::newRow("header wins over meta")
        << QByteArray("<meta charset=gbk>") << QByteArray("text/html; charset=utf-8") << QByteArray("utf-8");
    QTest::newRow("meta charset") << QByteArray("<html><head><meta charset=\"utf-8\">")
                                  << QByteArray("text/html") << QByteArray("UTF-8");
    QTest::newRow("meta charset, unquoted, upper case")
        << QByteArray("<HTML><HEAD><META CHARSET=GBK>") << QByteArray() << QByteArray("GB18030");
    QTest::newRow("meta http-equiv gb2312")
        << QByteArray("<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />")
        << QByteArray("text/html") << QByteArray("GB18030");
    QTest::newRow("meta http-equiv, content first")
        << QByteArray("<meta content='text/html; charset=utf-8' http-equiv='content-type'>") << QByteArray()
        << QByteArray("UTF-8");
    QTest::newRow("meta http-equiv, content first, gbk")
        << QByteArray("<meta content='text/html; charset=gbk' http-equiv='content-type'>") << QByteArray()
        << QByteArray("GB18030");
    QTest::newRow("meta gb_2312-80") << QByteArray("<meta charset=gb_2312-80>") << QByteArray()
                                     << QByteArray("GB18030");
    QTest::newRow("meta label Qt does not know")
        << QByteArray("<meta charset=x-no-such>") << QByteArray() << QByteArray("x-unknown");
    // The 1024 spaces push the tag just past the part of the body that is searched, so the gbk
    // label is never seen and the result falls back to UTF-8.
    QTest::newRow("meta beyond the first 1024 bytes")
        << QByteArray(1024, ' ') + "<meta charset=gbk>" << QByteArray() << QByteArray("UTF-8");
    QTest::newRow("meta charset, XHTML style")
        << QByteArray("<meta charset=utf-8/>") << QByteArray() << QByteArray("UTF-8");
    QTest::newRow("metadata is not meta")
        << QByteArray("<metadata charset=gbk>") << QByteArray() << QByteArray("UTF-8");
    QTest::newRow("meta without charset")
        << QByteArray("<meta name=\"charset\" content=\"gbk\">") << QByteArray() << QByteArray("UTF-8");
    QTest::newRow("byte order mark wins over header")
        << QByteArray("\xEF\xBB\xBF<p>x</p>") << QByteArray("text/html; charset=gbk") << QByteArray("UTF-8");
    // The explicit length 8 keeps the embedded zero bytes: 2 for the mark plus 3 characters of 2
    // bytes each. Without it the literal would stop at the first zero.
    QTest::newRow("UTF-16 byte order mark")
        << QByteArray("\xFF\xFE<\0p\0>\0", 8) << QByteArray() << QByteArray("UTF-16LE");
    // Nothing said: UTF-8 first (and GBK when the bytes are not UTF-8, see pageText).
    QTest::newRow("nothing said") << plain << QByteArray("text/html") << QByteArray("UTF-8");
}

void WebCoreTest::pageCharset()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, charset);
    QCOMPARE(zrv::htmlCharset(body, contentType), charset);
}

// Labels are not trusted blindly: bytes that are not valid UTF-8 fall back to GBK even when
// labelled utf-8 or not labelled at all. Only an unknown label on bytes that are not UTF-8 gives
// up, with no text.
void WebCoreTest::pageText_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("decoded");
    QTest::addColumn<QString>("text");
    // "公告：欢迎使用定时关机（堃）" in GBK; the last character is not in GB2312.
    const QByteArray gbk = QByteArray::fromHex("B9ABB8E6A3BABBB6D3ADCAB9D3C3B6A8CAB1B9D8BBFAA3A888D2A3A9");
    const QString chinese = QStringLiteral("公告：欢迎使用定时关机（堃）");
    // The same sentence in UTF-8 lets each row check that both encodings decode to one identical
    // string.
    const QByteArray utf8 = chinese.toUtf8();
    QTest::newRow("UTF-8 by header") << utf8 << QByteArray("text/html; charset=utf-8") << true << chinese;
    QTest::newRow("GBK by header") << gbk << QByteArray("text/html; charset=GBK") << true << chinese;
    QTest::newRow("GBK labelled gb2312") << QByteArray("<meta charset=gb2312>" + gbk) << QByteArray() << true
                                         << QStringLiteral("<meta charset=gb2312>") + chinese;
    QTest::newRow("GBK labelled UTF-8 by mistake")
        << QByteArray("<meta charset=utf-8>" + gbk) << QByteArray() << true
        << QStringLiteral("<meta charset=utf-8>") + chinese;
    QTest::newRow("GBK labelled gb2312 in the header")
        << gbk << QByteArray("text/html; charset=gb2312") << true << chinese;
    QTest::newRow("UTF-8 unlabelled") << utf8 << QByteArray() << true << chinese;
    QTest::newRow("GBK unlabelled") << gbk << QByteArray() << true << chinese;
    QTest::newRow("UTF-8 byte order mark dropped")
        << QByteArray("\xEF\xBB\xBF" + utf8) << QByteArray() << true << chinese;
    QTest::newRow("unknown label, UTF-8 bytes")
        << utf8 << QByteArray("text/html; charset=x-no-such") << true << chinese;
    QTest::newRow("unknown label, other bytes")
        << gbk << QByteArray("text/html; charset=x-no-such") << false << QString();
}

void WebCoreTest::pageText()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, decoded);
    QFETCH(QString, text);
    // Only rows that expect text and whose tag mentions GBK are skipped, and only when neither
    // GB18030 nor GBK can be decoded. "unknown label, other bytes" expects no text, so it still
    // runs there, and "GBK labelled UTF-8 by mistake" is skipped.
    if (decoded && !QStringDecoder("GB18030").isValid() && !QStringDecoder("GBK").isValid()
        && QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("GBK")))
        QSKIP("This Qt is built without ICU and cannot decode GBK");
    // An empty optional means the bytes could not be turned into text; the expected string is
    // compared only when the row says decoding succeeds.
    const std::optional<QString> result = zrv::decodeHtml(body, contentType);
    QCOMPARE(result.has_value(), decoded);
    if (decoded)
        QCOMPARE(*result, text);
}

// Only a QCoreApplication is needed, because nothing here creates a widget or a window.
QTEST_GUILESS_MAIN(WebCoreTest)
#include "web_core_test.moc"
