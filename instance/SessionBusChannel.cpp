// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionBusChannel.h"

#include "SecondStart.h"

namespace zrv::instance {

namespace {

CommandOutcome commandOutcome(const Outcome& outcome)
{
    return { outcome.exitStatus, outcome.output.toStdString(), outcome.error.toStdString() };
}

} // namespace

SessionBusChannel::SessionBusChannel(QDBusConnection bus, InstanceService* service, const cli::Request& request,
    std::optional<int> silentSeconds)
    : m_bus(std::move(bus))
    , m_service(service)
    , m_request(request)
    , m_silentSeconds(silentSeconds)
{
}

// Reports whether this start owns the bus name, finds it taken, finds the bus silent or cannot use
// it. On Silent or Unavailable the reason is written into `detail`.
InstanceChannel::Claim SessionBusChannel::claim(std::string& detail)
{
    // A bus already known to be silent is reported without asking the service anything.
    if (m_silentSeconds) {
        detail = silentBusDetail(*m_silentSeconds).toStdString();
        return Claim::Silent;
    }
    // There is no service for --status and --cancel, so nothing is claimed and `detail` stays as
    // it was.
    if (!m_service)
        return Claim::Unavailable;
    QString why;
    switch (m_service->claim(m_bus, &why)) {
    case InstanceService::Claim::Owner:
        return Claim::Owner;
    case InstanceService::Claim::Taken:
        return Claim::Taken;
    case InstanceService::Claim::Silent:
        // Remembered so that a later SilentChannel notice names the same time as this detail: the
        // call time-out in whole seconds, rounded down.
        m_silentSeconds = CallTimeoutMs / 1000;
        detail = silentBusDetail(*m_silentSeconds).toStdString();
        return Claim::Silent;
    // Both cases give Unavailable, with the service's own explanation as the detail.
    case InstanceService::Claim::NoBus:
    case InstanceService::Claim::Failed:
        break;
    }
    detail = why.toStdString();
    return Claim::Unavailable;
}

// Translates the Qt-side hand-over result into the channel's std::string form.
InstanceChannel::HandOver SessionBusChannel::handOver()
{
    const instance::HandOver found = instance::handOver(m_bus, m_request);
    switch (found.holder) {
    case instance::Holder::Nobody:
        break;
    case instance::Holder::Instance:
        return { Holder::Instance, commandOutcome(found.outcome), {} };
    case instance::Holder::Stranger:
        return { Holder::Stranger, commandOutcome(found.outcome), found.detail.toStdString() };
    }
    // Nobody falls through to a value-initialized HandOver.
    return {};
}

std::string SessionBusChannel::words(Notice notice, const std::string& detail)
{
    const QString said = QString::fromStdString(detail);
    switch (notice) {
    case Notice::RunningAlone:
        return aloneNotice(said).toStdString();
    case Notice::StrangerHolds:
        return strangerNotice(said).toStdString();
    case Notice::SilentChannel:
        // Falls back to the call time-out when the channel never learned a silent time.
        return silentBusOutcome(m_silentSeconds.value_or(CallTimeoutMs / 1000)).error.toStdString();
    case Notice::NotRunning:
    case Notice::NothingToCancel:
        // Both notices share one text; the flag picks the --cancel wording.
        return withoutInstanceText(notice == Notice::NothingToCancel).toStdString();
    }
    return {};
}

} // namespace zrv::instance
