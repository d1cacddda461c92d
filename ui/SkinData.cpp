// SPDX-License-Identifier: GPL-3.0-or-later
#include "SkinData.h"

#include <QApplication>
#include <QFile>

TSkinData::TSkinData(QObject* parent)
    : QObject(parent)
{
}

void TSkinData::setActive(bool active)
{
    m_active = active;
    QString sheet;
    if (active) {
        QFile file(QStringLiteral(":/skin/light.qss"));
        if (file.open(QIODevice::ReadOnly))
            sheet = QString::fromUtf8(file.readAll());
    }
    // An empty sheet, whether the skin is off or the resource would not open, takes the
    // application back to its unstyled look.
    qApp->setStyleSheet(sheet);
}
