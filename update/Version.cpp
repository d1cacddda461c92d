// SPDX-License-Identifier: GPL-3.0-or-later
#include "Version.h"

#include "VersionNumber.h"

namespace zrv::update {

// Both helpers convert to a UTF-8 std::string and leave every rule to the shared version
// functions.
bool isVersionNumber(QStringView text)
{
    return shared::isVersionNumber(text.toUtf8().toStdString());
}

std::optional<std::strong_ordering> compareVersions(QStringView left, QStringView right)
{
    return shared::compareVersions(left.toUtf8().toStdString(), right.toUtf8().toStdString());
}

} // namespace zrv::update
