// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoUpgrader.h"

#include <QWidget>

// The owner is also the QObject parent, which deletes this object.
TauAutoUpgrader::TauAutoUpgrader(QWidget* owner)
    : QObject(owner)
    , m_owner(owner)
{
}

void TauAutoUpgrader::CheckUpdate(bool wait)
{
    Q_UNUSED(wait);
}
