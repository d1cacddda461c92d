// SPDX-License-Identifier: GPL-3.0-or-later
// The maker's hosts and the key that signs updates, fixed when the program is built (see the README);
// never taken from elsewhere. They are defined in one small unit of their own (MakerSite.cpp.in), so that a
// second copy of the program with other sites only has to compile that unit again.
#pragma once

#include <QString>
#include <QUrl>

namespace zrv::maker {

QUrl homeUrl(const QString& path);
QUrl webUrl(const QString& path);
QUrl updateUrl(const QString& path);
// Whether the build names the maker's home site (help, home and donation pages) and the web site (the
// notice), rather than leaving them at their reserved defaults.
bool homeConfigured();
bool webConfigured();
// The base64 of the Ed25519 public key that signs update information and files; empty: nothing is installed.
QString updatePublicKey();

} // namespace zrv::maker
