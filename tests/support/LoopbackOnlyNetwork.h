// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps a test's network traffic on this machine: requests for loopback hosts go out as usual, every
// other request is sent to a trap on 127.0.0.1 posing as an HTTP proxy, which records it and refuses it
// as a proxy would (502), so that nobody retries.
// Install it before the first request of the process (the window asks for its notice page as soon as
// it is created).
#pragma once

#include "CannedHttpServer.h"

#include <QNetworkProxyFactory>

namespace zrv::test {

class LoopbackOnlyNetwork
{
public:
    LoopbackOnlyNetwork()
    {
        m_trap.setFallback(CannedReply::http(502, "Content-Type: text/plain\r\n", "trapped"));
        QNetworkProxyFactory::setApplicationProxyFactory(new Factory(m_trap.port()));
    }
    ~LoopbackOnlyNetwork() { QNetworkProxyFactory::setApplicationProxyFactory(nullptr); }

    bool isReady() const { return m_trap.isListening(); }
    // What would have left the machine: "CONNECT host:443 HTTP/1.1" for https, "GET http://host/..."
    // for plain http.
    const QByteArrayList& requests() const { return m_trap.requests(); }
    void clearRequests() { m_trap.clearRequests(); }

private:
    class Factory : public QNetworkProxyFactory
    {
    public:
        explicit Factory(quint16 trapPort)
            : m_trapPort(trapPort)
        {
        }
        QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
        {
            const QString host = query.peerHostName();
            const QHostAddress address(host);
            if (host == QLatin1String("localhost") || (!address.isNull() && address.isLoopback()))
                return { QNetworkProxy(QNetworkProxy::NoProxy) };
            return { QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_trapPort) };
        }

    private:
        quint16 m_trapPort;
    };

    CannedHttpServer m_trap;
};

} // namespace zrv::test
