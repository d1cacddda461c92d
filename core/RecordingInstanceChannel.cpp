// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingInstanceChannel.h"

namespace zrv {

// Past the script, the channel is as a start finds it on a quiet system: free, and nobody to hand over to.
InstanceChannel::Claim RecordingInstanceChannel::claim(std::string& detail)
{
    m_calls.push_back("claim");
    if (m_claims.empty())
        return Claim::Owner;
    ClaimAnswer next = std::move(m_claims.front());
    m_claims.pop_front();
    detail = std::move(next.detail);
    return next.claim;
}

InstanceChannel::HandOver RecordingInstanceChannel::handOver()
{
    m_calls.push_back("hand over");
    if (m_handOvers.empty())
        return {};
    HandOver next = std::move(m_handOvers.front());
    m_handOvers.pop_front();
    return next;
}

std::string RecordingInstanceChannel::words(Notice notice, const std::string& detail)
{
    const char* name = "";
    switch (notice) {
    case Notice::RunningAlone:
        name = "running alone";
        break;
    case Notice::StrangerHolds:
        name = "stranger holds";
        break;
    case Notice::SilentChannel:
        name = "silent";
        break;
    case Notice::NotRunning:
        name = "not running";
        break;
    case Notice::NothingToCancel:
        name = "nothing to cancel";
        break;
    }
    return "[" + std::string(name) + ": " + detail + "]";
}

} // namespace zrv
