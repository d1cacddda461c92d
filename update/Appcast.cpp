// SPDX-License-Identifier: GPL-3.0-or-later
#include "Appcast.h"

#include "Signature.h"
#include "Version.h"

#include <QSysInfo>
#include <QXmlStreamReader>

namespace zrv::update {

namespace {

const QString SparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

struct Enclosure
{
    QString version;
    QString url;
    QString length;
    QString signature;
};

std::optional<qint64> lengthOf(const QString& text)
{
    if (text.isEmpty() || text.size() > 12)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const qint64 length = text.toLongLong();
    if (length < 1 || length > MaxDownloadBytes)
        return std::nullopt;
    return length;
}

// Reads one <item>, leaving the reader at its end. Nothing when the item is not for platform or not usable.
std::optional<AppcastItem> readItem(QXmlStreamReader& reader, const QString& platform)
{
    QString version;
    QString message;
    std::optional<Enclosure> enclosure;
    while (reader.readNextStartElement()) {
        if (reader.namespaceUri() == SparkleNamespace && reader.name() == u"version") {
            version = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (reader.namespaceUri().isEmpty() && reader.name() == u"description") {
            message = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (reader.namespaceUri().isEmpty() && reader.name() == u"enclosure") {
            const QXmlStreamAttributes attributes = reader.attributes();
            const auto sparkle = [&](const char* name) {
                return attributes.value(SparkleNamespace, QLatin1StringView(name)).toString().trimmed();
            };
            const auto plain = [&](const char* name) {
                return attributes.value(QLatin1StringView(name)).toString().trimmed();
            };
            // An item may carry one enclosure per platform; ours is the first one named for us.
            if (!enclosure && sparkle("os") == platform)
                enclosure
                    = Enclosure { sparkle("version"), plain("url"), plain("length"), sparkle("edSignature") };
            reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement();
        }
    }
    if (reader.hasError() || !enclosure)
        return std::nullopt;

    AppcastItem item;
    // Sparkle also accepts the version as an attribute of the enclosure.
    item.version = version.isEmpty() ? enclosure->version : version;
    item.message = message;
    item.url = QUrl(enclosure->url, QUrl::StrictMode);
    const std::optional<qint64> length = lengthOf(enclosure->length);
    const std::optional<QByteArray> signature = signatureFromBase64(enclosure->signature.toLatin1());
    if (!isVersionNumber(item.version) || !item.url.isValid() || item.url.isRelative() || !length
        || !signature)
        return std::nullopt;
    item.length = *length;
    item.signature = *signature;
    return item;
}

} // namespace

QString platformName()
{
    return QSysInfo::kernelType() + u'-' + QSysInfo::buildCpuArchitecture();
}

std::optional<QList<AppcastItem>> parseAppcast(const QByteArray& xml, const QString& platform)
{
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != u"rss" || !reader.namespaceUri().isEmpty())
        return std::nullopt;
    QList<AppcastItem> items;
    while (reader.readNextStartElement()) {
        if (reader.name() != u"channel" || !reader.namespaceUri().isEmpty()) {
            reader.skipCurrentElement();
            continue;
        }
        while (reader.readNextStartElement()) {
            if (reader.name() == u"item" && reader.namespaceUri().isEmpty()) {
                if (std::optional<AppcastItem> item = readItem(reader, platform))
                    items.append(std::move(*item));
            } else {
                reader.skipCurrentElement();
            }
        }
    }
    // The whole document must be well-formed, not only the part read so far.
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        return std::nullopt;
    return items;
}

std::optional<AppcastItem> newestUpdate(const QList<AppcastItem>& items, const QString& current)
{
    std::optional<AppcastItem> newest;
    for (const AppcastItem& item : items) {
        const std::optional<std::strong_ordering> overCurrent = compareVersions(item.version, current);
        if (!overCurrent || *overCurrent != std::strong_ordering::greater)
            continue;
        if (!newest || compareVersions(item.version, newest->version) == std::strong_ordering::greater)
            newest = item;
    }
    return newest;
}

} // namespace zrv::update
