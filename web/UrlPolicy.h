// SPDX-License-Identifier: GPL-3.0-or-later
// Which addresses the program fetches from: https anywhere, plain http only on this machine's loopback
// (where the tests run their servers). Anything else could be read or changed on its way to the user.
#pragma once

#include <functional>

class QNetworkReply;
class QObject;
class QNetworkRequest;
class QString;
class QUrl;

namespace zrv {

// "localhost", 127.0.0.0/8 or ::1.
bool isLoopbackHost(const QString& host);

// An https address with a host, or an http address whose host is loopback.
bool isAllowedUrl(const QUrl& url);

// A redirect may lead to https, or to plain http only when it stays within loopback: a remote server
// must neither downgrade us to plain http nor point us at a service on the user's own machine.
bool isAllowedRedirect(const QUrl& from, const QUrl& to);

// Makes the request ask before each redirect, at most maximumRedirects times; pair with guardRedirects().
void restrictRedirects(QNetworkRequest& request, int maximumRedirects = 5);

// Follows each redirect of the reply that isAllowedRedirect() allows. At any other it aborts the reply (which
// then finishes with QNetworkReply::OperationCanceledError).
void guardRedirects(QNetworkReply* reply);
// The same, but at a redirect it does not allow it calls refused instead, as long as receiver lives: the
// connection is the receiver's, so receiver->disconnect() and its end remove it.
void guardRedirects(QNetworkReply* reply, const QObject* receiver, std::function<void()> refused);

} // namespace zrv
