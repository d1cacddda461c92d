// SPDX-License-Identifier: GPL-3.0-or-later
// A minute before the power-off: will logind let it happen? Asked again then, since an inhibitor or a
// second login may have come since Start. Advisory only: the power clock requests the power-off anyway.
#pragma once

#include "Services.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace zrv {

// One of logind's inhibitor locks, as ListInhibitors gives it.
struct Inhibitor
{
    QString what; // colon-separated: "shutdown:sleep:idle" ...
    QString who;
    QString why;
    QString mode; // "block" or "delay"
};

struct PowerOutlook
{
    bool answered = false; // logind answered CanPowerOff in time
    QString canPowerOff; // its answer: "yes", "no", "na", "challenge", or something new
    QList<Inhibitor> blockers; // "block" locks on shutdown held by other programs

    // Whether there is anything to tell the user; no answer at all is not taken as a problem, since
    // systems without logind (ConsoleKit) cannot be asked this way.
    bool hasProblem() const
    {
        return !blockers.isEmpty() || (answered && canPowerOff != QLatin1String("yes"));
    }
};

// The "block" locks on shutdown among the given ones, at most a few (the list comes from the bus).
QList<Inhibitor> shutdownBlockers(const QList<Inhibitor>& inhibitors);

class PowerCheck : public QObject, public PowerOutlookService
{
    Q_OBJECT
public:
    static constexpr int CallTimeoutMs = 3000;

    // Without a bus (std::nullopt) it comes later through setBus(): a check started before that is asked
    // when the bus comes, and ends unanswered if it does not come within CallTimeoutMs.
    explicit PowerCheck(std::optional<QDBusConnection> systemBus, QObject* parent = nullptr);

    void setBus(const QDBusConnection& systemBus);

    // Asks CanPowerOff and ListInhibitors at once; finished() follows within CallTimeoutMs. A new start
    // makes the answers of an earlier one void.
    void start();
    // The same for the core: done gets the answer of this check, not of a later one.
    void check(std::function<void(const Outlook&)> done) override;

signals:
    void finished(const zrv::PowerOutlook& outlook);

private:
    void ask(quint64 round);
    void finishIfComplete();

    std::optional<QDBusConnection> m_bus;
    bool m_waitingForBus = false;
    QDeadlineTimer m_deadline; // of the check under way
    quint64 m_round = 0;
    int m_waiting = 0;
    PowerOutlook m_outlook;
    std::function<void(const Outlook&)> m_done;
};

} // namespace zrv
Q_DECLARE_METATYPE(zrv::PowerOutlook)
