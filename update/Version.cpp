// SPDX-License-Identifier: GPL-3.0-or-later
#include "Version.h"

#include <QList>

namespace zrv::update {

namespace {

bool isDigits(QStringView part)
{
    if (part.isEmpty())
        return false;
    for (const QChar c : part) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Parts are compared as digit strings, so that no number is too long to compare.
std::strong_ordering compareParts(QStringView left, QStringView right)
{
    while (left.startsWith(u'0'))
        left = left.mid(1);
    while (right.startsWith(u'0'))
        right = right.mid(1);
    if (left.size() != right.size())
        return left.size() <=> right.size();
    const int order = left.compare(right);
    return order <=> 0;
}

} // namespace

bool isVersionNumber(QStringView text)
{
    for (const QStringView part : text.tokenize(u'.')) {
        if (!isDigits(part))
            return false;
    }
    return !text.isEmpty();
}

std::optional<std::strong_ordering> compareVersions(QStringView left, QStringView right)
{
    if (!isVersionNumber(left) || !isVersionNumber(right))
        return std::nullopt;
    const QList<QStringView> leftParts = left.split(u'.');
    const QList<QStringView> rightParts = right.split(u'.');
    const qsizetype count = std::max(leftParts.size(), rightParts.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView a = i < leftParts.size() ? leftParts[i] : QStringView(u"0");
        const QStringView b = i < rightParts.size() ? rightParts[i] : QStringView(u"0");
        if (const std::strong_ordering order = compareParts(a, b); order != 0)
            return order;
    }
    return std::strong_ordering::equal;
}

} // namespace zrv::update
