// SPDX-License-Identifier: GPL-3.0-or-later
// The single-instance channel on the session bus: the program's well-known name, claimed by the first
// start and handed over to by the others.
#pragma once

#include "CommandLine.h"
#include "InstanceService.h"
#include "SingleInstance.h"

#include <QDBusConnection>

#include <optional>

namespace zrv::instance {

class SessionBusChannel final : public InstanceChannel
{
public:
    // service: what a start that becomes the instance exports (none for --status and --cancel).
    // silentSeconds: set when the bus had not answered within that time before Qt connected to it, and
    // was shut out since; the channel is then Silent without asking anything.
    SessionBusChannel(QDBusConnection bus, InstanceService* service, const cli::Request& request,
        std::optional<int> silentSeconds = std::nullopt);

    Claim claim(std::string& detail) override;
    HandOver handOver() override;
    std::string words(Notice notice, const std::string& detail) override;

private:
    QDBusConnection m_bus;
    InstanceService* m_service;
    cli::Request m_request;
    std::optional<int> m_silentSeconds;
};

} // namespace zrv::instance
