// SPDX-License-Identifier: GPL-3.0-or-later
#include "UrlPolicy.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>

namespace zrv {

bool isLoopbackHost(const QString& host)
{
    // "localhost" is matched without regard to case; no other name is resolved, so any other host
    // passes only as a literal loopback address.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    // A host that is not an address, such as "example.com", makes a null QHostAddress, which is
    // refused before isLoopback() is asked.
    return !address.isNull() && address.isLoopback();
}

bool isAllowedUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

bool isAllowedRedirect(const QUrl& from, const QUrl& to)
{
    const QUrl target = from.resolved(to);
    if (!isAllowedUrl(target))
        return false;
    return target.scheme() == QLatin1String("https") || isLoopbackHost(from.host());
}

void restrictRedirects(QNetworkRequest& request, int maximumRedirects)
{
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maximumRedirects);
}

void guardRedirects(QNetworkReply* reply, const QObject* receiver, std::function<void()> refused)
{
    // Where the reply stands now: each redirect is judged from the address that sent it.
    auto current = std::make_shared<QUrl>(reply->url());
    QObject::connect(reply, &QNetworkReply::redirected, receiver, [reply, current, refused](const QUrl& to) {
        if (isAllowedRedirect(*current, to)) {
            *current = current->resolved(to);
            emit reply->redirectAllowed();
        } else if (refused) {
            refused();
        } else {
            reply->abort();
        }
    });
}

void guardRedirects(QNetworkReply* reply)
{
    // The reply is its own receiver, so the connection ends with the reply.
    guardRedirects(reply, reply, {});
}

} // namespace zrv
