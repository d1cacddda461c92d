// SPDX-License-Identifier: GPL-3.0-or-later
// The update information: an appcast, the RSS 2.0 form that the Sparkle and WinSparkle updaters read.
//
//   <rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
//     <channel>
//       <item>
//         <sparkle:version>1.53</sparkle:version>
//         <description>What the new version brings</description>
//         <enclosure url="https://..." length="123456" sparkle:os="linux-x86_64"
//                    sparkle:edSignature="(base64 of the Ed25519 signature of the file)"/>
//       </item>
//     </channel>
//   </rss>
// Read in Qt's types, over the reader that both programs share (update/shared/AppcastReader.h).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace zrv::update {

inline constexpr qint64 MaxAppcastBytes = 64 * 1024;
inline constexpr qint64 MaxDownloadBytes = 64 * 1024 * 1024;

struct AppcastItem
{
    QString version;
    QString message;
    QUrl url;
    qint64 length = 0;
    QByteArray signature; // the Ed25519 signature of the file, decoded
};

// The sparkle:os name of the platform this program was built for, e.g. "linux-x86_64".
QString platformName();

// The items offered for platform. Items for other platforms, and items that lack a usable version number,
// file address, length (1 to MaxDownloadBytes) or signature, are left out. Nothing when the text is not a
// well-formed RSS document.
std::optional<QList<AppcastItem>> parseAppcast(const QByteArray& xml, const QString& platform);

// The item with the highest version number strictly above current, if any.
std::optional<AppcastItem> newestUpdate(const QList<AppcastItem>& items, const QString& current);

} // namespace zrv::update
