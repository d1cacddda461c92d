// SPDX-License-Identifier: GPL-3.0-or-later
// The program's light skin: a style sheet carried in the resources, applied to the whole application.
#pragma once

#include <QObject>

class TSkinData : public QObject
{
    Q_OBJECT
public:
    explicit TSkinData(QObject* parent = nullptr);

    bool Active() const { return m_active; }
    void setActive(bool active);

private:
    bool m_active = false;
};
