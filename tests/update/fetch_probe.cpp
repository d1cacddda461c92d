// SPDX-License-Identifier: GPL-3.0-or-later
// One guarded download in a process of its own, so that its peak memory can be read without what other
// tests left behind:
//
//   fetch_probe URL MAX-BYTES STALL-MS DEADLINE-MS MIN-RATE WINDOW-MS
//
// prints "OUTCOME BYTES-KEPT PEAK-BEFORE-KIB PEAK-AFTER-KIB". The peak before is taken after a first small
// download, so that what Qt sets up once for the network is not counted against the hostile one.
#include "Fetch.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaEnum>
#include <QNetworkAccessManager>

#include <cstdio>

namespace {

qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

zrv::Fetch::Outcome run(QNetworkAccessManager& network, const QUrl& url, qint64 maxBytes,
    std::chrono::milliseconds stall, std::chrono::milliseconds deadline, qint64 rate,
    std::chrono::milliseconds window, qsizetype* kept)
{
    zrv::Fetch fetch(network, url, maxBytes, stall);
    fetch.setDeadline(deadline);
    fetch.setMinimumRate(rate, window);
    QObject::connect(&fetch, &zrv::Fetch::finished, QCoreApplication::instance(), &QCoreApplication::quit);
    fetch.start();
    if (fetch.outcome() == zrv::Fetch::Outcome::Running)
        QCoreApplication::exec();
    *kept = fetch.bytes().size();
    return fetch.outcome();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s URL MAX-BYTES STALL-MS DEADLINE-MS MIN-RATE WINDOW-MS\n", argv[0]);
        return 64;
    }
    const QUrl url(QString::fromLocal8Bit(argv[1]));
    const auto number = [&](int i) { return QByteArray(argv[i]).toLongLong(); };
    QNetworkAccessManager network;
    qsizetype kept = 0;
    QUrl warmUp = url;
    warmUp.setPath(QStringLiteral("/length/10/10"));
    run(network, warmUp, 100, std::chrono::milliseconds(10000), std::chrono::milliseconds(10000), 0,
        std::chrono::milliseconds(0), &kept);
    const qint64 before = peakResidentKiB();
    const zrv::Fetch::Outcome outcome = run(network, url, number(2), std::chrono::milliseconds(number(3)),
        std::chrono::milliseconds(number(4)), number(5), std::chrono::milliseconds(number(6)), &kept);
    const qint64 after = peakResidentKiB();
    std::printf("%s %lld %lld %lld\n",
        QMetaEnum::fromType<zrv::Fetch::Outcome>().valueToKey(static_cast<int>(outcome)),
        static_cast<long long>(kept), static_cast<long long>(before), static_cast<long long>(after));
    return 0;
}
