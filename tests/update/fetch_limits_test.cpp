// SPDX-License-Identifier: GPL-3.0-or-later
// The guarded download against a server that answers as an attacker would: endless error pages, endless
// files, a drip, a Content-Length that lies. Each ends with the right outcome, and the download's peak
// memory stays within half as much again as its cap and a small constant (an unbounded one grows by hundreds
// of megabytes in the 15 s these servers are given).
#include "Sanitizers.h"

#include <QProcess>
#include <QTest>

namespace {

constexpr qint64 KiB = 1024;
// Beyond the cap: Qt's read buffer (64 KiB), the socket's, one chunk in flight and the allocator's slack.
constexpr qint64 AllowanceKiB = 2 * 1024;
// And in proportion to it: what Qt's network thread has read and sent on towards the reply while a busy
// machine kept the reading thread waiting (seen: 11 MiB in all for an 8 MiB cap).
qint64 boundKiB(qint64 maxBytes)
{
    return maxBytes / KiB * 3 / 2 + AllowanceKiB;
}

using zrv::test::AddressSanitizer;

} // namespace

class FetchLimitsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void hostileAnswers_data();
    void hostileAnswers();

private:
    QProcess m_server;
    quint16 m_port = 0;
};

void FetchLimitsTest::initTestCase()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DRIP_INTERVAL"), QStringLiteral("1"));
    m_server.setProcessEnvironment(environment);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(QStringLiteral("/usr/bin/python3"), { QStringLiteral(ZRV_HOSTILE_SERVER) });
    QVERIFY2(m_server.waitForStarted(), qPrintable(m_server.errorString()));
    QVERIFY(m_server.waitForReadyRead(10000));
    m_port = static_cast<quint16>(m_server.readLine().trimmed().toUInt());
    QVERIFY(m_port != 0);
}

void FetchLimitsTest::cleanupTestCase()
{
    m_server.kill();
    m_server.waitForFinished();
}

void FetchLimitsTest::hostileAnswers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("deadlineMs"); // 0: none
    QTest::addColumn<int>("minimumRate"); // bytes per second over each window after the first; 0: none
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<qint64>("kept"); // bytes handed on

    // The update information's and the file's caps; a page's lies between.
    const qint64 small = 64 * KiB;
    const qint64 large = 8 * 1024 * KiB;
    QTest::newRow("404, endless body")
        << "/status/404/endless" << small << 30000 << 0 << "Missing" << qint64(0);
    QTest::newRow("500, endless body")
        << "/status/500/endless" << small << 30000 << 0 << "Missing" << qint64(0);
    QTest::newRow("404, endless body, large cap")
        << "/status/404/endless" << large << 0 << 4096 << "Missing" << qint64(0);
    QTest::newRow("200, endless body")
        << "/status/200/endless" << small << 30000 << 0 << "TooLarge" << qint64(0);
    QTest::newRow("200, endless body, large cap")
        << "/status/200/endless" << large << 0 << 4096 << "TooLarge" << qint64(0);
    QTest::newRow("one byte a second, past the deadline")
        << "/drip/600" << small << 2500 << 0 << "TimedOut" << qint64(0);
    QTest::newRow("one byte a second, below the minimum rate")
        << "/drip/100000" << large << 0 << 4096 << "TimedOut" << qint64(0);
    QTest::newRow("length says less than is sent")
        << "/length/1000/endless" << small << 30000 << 0 << "Done" << qint64(1000);
    QTest::newRow("length says more than is sent")
        << "/length/100000/5000" << large << 30000 << 0 << "Unreachable" << qint64(0);
    QTest::newRow("length says more than the cap")
        << "/length/1000000000000/endless" << small << 30000 << 0 << "TooLarge" << qint64(0);
}

void FetchLimitsTest::hostileAnswers()
{
    QFETCH(QString, path);
    QFETCH(qint64, maxBytes);
    QFETCH(int, deadlineMs);
    QFETCH(int, minimumRate);
    QFETCH(QString, outcome);
    QFETCH(qint64, kept);

    // Short rate windows keep the test quick; the program's are 30 s.
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(ZRV_FETCH_PROBE),
        { QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path), QString::number(maxBytes),
            QStringLiteral("15000"), QString::number(deadlineMs), QString::number(minimumRate),
            QStringLiteral("500") });
    QVERIFY2(probe.waitForStarted(), qPrintable(probe.errorString()));
    if (!probe.waitForFinished(60000)) {
        probe.kill();
        probe.waitForFinished();
        QFAIL("the download did not end within a minute");
    }
    QCOMPARE(probe.exitCode(), 0);
    const QList<QByteArray> fields = probe.readAllStandardOutput().trimmed().split(' ');
    QCOMPARE(fields.size(), 4);
    QCOMPARE(QString::fromLatin1(fields[0]), outcome);
    QCOMPARE(fields[1].toLongLong(), kept);
    const qint64 before = fields[2].toLongLong();
    const qint64 after = fields[3].toLongLong();
    QVERIFY(before > 0);
    if (AddressSanitizer) {
        qInfo("built with AddressSanitizer: the peak memory is not checked");
        return;
    }
    qInfo("peak resident memory grew by %lld KiB (cap %lld KiB)", after - before, maxBytes / KiB);
    QVERIFY2(after - before <= boundKiB(maxBytes),
        qPrintable(QStringLiteral("grew by %1 KiB").arg(after - before)));
}

QTEST_GUILESS_MAIN(FetchLimitsTest)
#include "fetch_limits_test.moc"
