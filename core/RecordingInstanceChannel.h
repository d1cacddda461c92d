// SPDX-License-Identifier: GPL-3.0-or-later
// A single-instance channel that answers from a script, for tests of what a start does with each outcome:
// each claim and each hand-over takes the next scripted answer, and every call is recorded.
#pragma once

#include "SingleInstance.h"

#include <deque>
#include <string>
#include <vector>

namespace zrv {

class RecordingInstanceChannel final : public InstanceChannel
{
public:
    struct ClaimAnswer
    {
        Claim claim = Claim::Owner;
        std::string detail;
    };

    void scriptClaim(Claim claim, std::string detail = {}) { m_claims.push_back({ claim, std::move(detail) }); }
    void scriptHandOver(HandOver answer) { m_handOvers.push_back(std::move(answer)); }

    Claim claim(std::string& detail) override;
    HandOver handOver() override;
    // "[notice name: detail]", so that a test sees which notice was chosen and with what.
    std::string words(Notice notice, const std::string& detail) override;

    // "claim", "hand over", in order.
    const std::vector<std::string>& calls() const { return m_calls; }

private:
    std::deque<ClaimAnswer> m_claims;
    std::deque<HandOver> m_handOvers;
    std::vector<std::string> m_calls;
};

} // namespace zrv
