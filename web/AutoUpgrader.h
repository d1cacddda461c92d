// SPDX-License-Identifier: GPL-3.0-or-later
// Looks for a newer version of the program at start-up and, when the user agrees, installs it.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

class TauAutoUpgrader : public QObject
{
    Q_OBJECT
public:
    enum class VersionControl { byNumber, byDate };

    struct InfoFileSettings
    {
        QStringList Files;
        QString UpgradeMsg;
    };

    explicit TauAutoUpgrader(QWidget* owner);

    QString VersionNumber;
    VersionControl VersionControl = VersionControl::byNumber;
    QString VersionDate;
    bool VersionDateAutoSet = true;
    QString InfoFileURL;
    InfoFileSettings InfoFile;
    bool AutoCheck = false;
    int AutoCheckDelay = 1000;

    // Starts the check; with wait false it returns at once and the check runs on in the background.
    void CheckUpdate(bool wait = false);

private:
    QWidget* m_owner;
};
