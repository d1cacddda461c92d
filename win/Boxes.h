// SPDX-License-Identifier: GPL-3.0-or-later
// The program's message boxes. A box never opens inside the handler that asks for it: it is posted to the
// window's message loop, so that the control that caused it (and a test driving it) gets its answer at once,
// and at most one box of each kind is ever open, so that boxes cannot pile up in nested loops.
#pragma once

#include "WindowInbox.h"

#include <windows.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zrv::win {

class Boxes
{
public:
    enum class Kind {
        Refusal, // Start refused: the time is not later today, or the clock skips it
        PowerWarning, // armed, but the system may not let the program power off
        PowerRefused, // the system refused the power-off
        ClockMovedBack,
        MissedTarget, // the question with the grace period's seconds
        DryRun, // what would have happened at the target
        Page, // a page could not be opened
        PostponeRefused, // past the day that postponing may add
        Update, // the update check's question, then what became of the update
        Count // not a kind: how many there are, so that each has its own slot
    };

    struct Request
    {
        Kind kind = Kind::Refusal;
        std::wstring title;
        std::wstring text;
        UINT type = MB_OK | MB_ICONINFORMATION;
        // Own captions for the box's buttons, by their ids (IDOK, IDCANCEL, ...).
        std::vector<std::pair<int, std::wstring>> buttons = {};
        // The button the user chose; not called when the program closed the box.
        std::function<void(int)> answered = {};
    };

    Boxes(HWND owner, Inbox inbox);

    // A box of a kind that is open already stays as it is, and this request is dropped.
    void show(Request request);
    // Replaces the text of the open box of that kind.
    void setText(Kind kind, const std::wstring& text);
    // Closes the open box of that kind, without an answer.
    void close(Kind kind);
    bool isOpen(Kind kind) const;
    // The window goes: no box answers any more.
    void closeAll();

private:
    struct Slot
    {
        bool open = false;
        HWND box = nullptr;
        bool closedByProgram = false;
    };
    static constexpr std::size_t KindCount = static_cast<std::size_t>(Kind::Count);

    void run(Request request);
    Slot& slot(Kind kind) { return m_slots[static_cast<std::size_t>(kind)]; }

    HWND m_owner;
    Inbox m_inbox;
    std::array<Slot, KindCount> m_slots;
};

} // namespace zrv::win
