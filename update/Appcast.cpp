// SPDX-License-Identifier: GPL-3.0-or-later
#include "Appcast.h"

#include "AppcastReader.h"

#include <QSysInfo>

namespace zrv::update {

// The Qt-side limits must equal the shared reader's, so changing one without the other fails the
// build.
static_assert(MaxAppcastBytes == shared::MaxAppcastBytes && MaxDownloadBytes == shared::MaxDownloadBytes);

QString platformName()
{
    // For example "linux", '-' and "x86_64" give "linux-x86_64", which is matched against each
    // enclosure's sparkle:os.
    return QSysInfo::kernelType() + u'-' + QSysInfo::buildCpuArchitecture();
}

std::optional<QList<AppcastItem>> parseAppcast(const QByteArray& xml, const QString& platform)
{
    // The reader takes std types: the bytes as a view over the array, without a terminator. Its
    // nullopt is passed on unchanged as "not a well-formed document".
    const std::optional<std::vector<shared::AppcastItem>> read
        = shared::readAppcast(std::string_view(xml.constData(), static_cast<std::size_t>(xml.size())),
            platform.toStdString());
    if (!read)
        return std::nullopt;
    QList<AppcastItem> items;
    for (const shared::AppcastItem& from : *read) {
        AppcastItem item;
        item.version = QString::fromStdString(from.version);
        item.message = QString::fromStdString(from.message);
        // In StrictMode, QUrl marks an address with characters it would otherwise correct as
        // invalid, so the check below drops that item.
        item.url = QUrl(QString::fromStdString(from.url), QUrl::StrictMode);
        item.length = static_cast<qint64>(from.length);
        item.signature = QByteArray(from.signature.data(), static_cast<qsizetype>(from.signature.size()));
        // The reader knows an http(s) address by its form; what QUrl cannot take is left out as well.
        if (item.url.isValid() && !item.url.isRelative())
            items.append(std::move(item));
    }
    return items;
}

std::optional<AppcastItem> newestUpdate(const QList<AppcastItem>& items, const QString& current)
{
    std::vector<std::string> versions;
    versions.reserve(static_cast<std::size_t>(items.size()));
    for (const AppcastItem& item : items)
        versions.push_back(item.version.toStdString());
    // The views point into versions, which lives to the end of this function. The returned index
    // follows items one for one.
    const std::optional<std::size_t> newest
        = shared::newestVersion(std::vector<std::string_view>(versions.begin(), versions.end()),
            current.toStdString());
    if (!newest)
        return std::nullopt;
    return items[static_cast<qsizetype>(*newest)];
}

} // namespace zrv::update
