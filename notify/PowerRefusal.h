// SPDX-License-Identifier: GPL-3.0-or-later
// A refused or failed power-off in words a user understands, with what to do about it. The system's
// own names and texts go into the details of the box, where a helper can still read them.
#pragma once

#include "PowerOff.h"
#include "PowerOutlook.h"

#include <QList>
#include <QString>

namespace zrv {

struct RefusalText
{
    QString text; // the box's main text
    QString details; // for "显示详细信息": the D-Bus error name and the system's message
};

// The words for the kind of refusal the power-off backend found; its error name and message go into the
// details. blockers name the programs in the way, when known.
RefusalText describeRefusal(const PowerResult& result, const QList<Inhibitor>& blockers = {});

} // namespace zrv
