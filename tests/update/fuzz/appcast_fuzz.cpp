// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the appcast reader and the version comparison, and stops on any crash, memory
// error, or answer that breaks their promises.
#include "Appcast.h"
#include "Signature.h"
#include "Version.h"

#include <cstdint>
#include <cstdlib>

using namespace zrv::update;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

std::optional<std::strong_ordering> mirrored(std::optional<std::strong_ordering> order)
{
    if (!order)
        return order;
    return *order < 0 ? std::strong_ordering::greater : *order > 0 ? std::strong_ordering::less : *order;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString current = QStringLiteral("1.52");

    if (const std::optional<QList<AppcastItem>> items = parseAppcast(bytes, QStringLiteral("linux-x86_64"))) {
        for (const AppcastItem& item : *items) {
            require(isVersionNumber(item.version));
            require(item.length >= 1 && item.length <= MaxDownloadBytes);
            require(item.signature.size() == SignatureBytes);
            require(item.url.isValid() && !item.url.isRelative());
        }
        if (const std::optional<AppcastItem> newest = newestUpdate(*items, current)) {
            require(compareVersions(newest->version, current) == std::strong_ordering::greater);
            for (const AppcastItem& item : *items)
                require(compareVersions(item.version, newest->version) != std::strong_ordering::greater);
        }
    }

    // The input's first line against its second: a total order, the same read either way round.
    const QString text = QString::fromUtf8(bytes);
    const qsizetype lineEnd = text.indexOf(u'\n');
    const QString left = text.left(lineEnd);
    const QString right = lineEnd < 0 ? current : text.mid(lineEnd + 1);
    const std::optional<std::strong_ordering> order = compareVersions(left, right);
    require(order.has_value() == (isVersionNumber(left) && isVersionNumber(right)));
    require(compareVersions(right, left) == mirrored(order));
    if (isVersionNumber(left))
        require(compareVersions(left, left) == std::strong_ordering::equal);
    return 0;
}
