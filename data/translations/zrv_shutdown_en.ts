<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CommandLine</name>
    <message>
        <source>今天在这个时刻关机（24小时制：时:分 或 时:分:秒），规则与“开  始”按钮相同。程序已在运行时，由它来倒计时。</source>
        <translation>Shut down today at this time (24-hour clock: HH:MM or HH:MM:SS), by the same rules as the Start button. If the program is already running, it runs the countdown.</translation>
    </message>
    <message>
        <source>时:分[:秒]</source>
        <translation>HH:MM[:SS]</translation>
    </message>
    <message>
        <source>停止正在运行的倒计时。</source>
        <translation>Stop the running countdown.</translation>
    </message>
    <message>
        <source>显示一行状态：空闲，或者关机时间和剩余时间。</source>
        <translation>Print one status line: idle, or the shutdown time and the time left.</translation>
    </message>
    <message>
        <source>启动时不打开窗口，只在系统托盘里显示图标。</source>
        <translation>Start in the system tray, without opening the window.</translation>
    </message>
    <message>
        <source>试运行：到时只显示提示，不真的关机。</source>
        <translation>Trial run: at the time, only show a notice instead of shutting down.</translation>
    </message>
    <message>
        <source>显示版本号。</source>
        <translation>Show the version number.</translation>
    </message>
    <message>
        <source>显示这段帮助。</source>
        <translation>Show this help.</translation>
    </message>
    <message>
        <source>在选定的时刻关闭计算机。</source>
        <translation>Shuts the computer down at the time you choose.</translation>
    </message>
    <message>
        <source>多余的参数：%1</source>
        <translation>Unexpected arguments: %1</translation>
    </message>
    <message>
        <source>--at、--cancel 和 --status 只能选用其中一个，并且只能用一次。</source>
        <translation>Use only one of --at, --cancel and --status, and only once.</translation>
    </message>
    <message>
        <source>--hide 和 --dry-run 只用于启动程序，不能与 --cancel 或 --status 同用。</source>
        <translation>--hide and --dry-run are for starting the program; they do not go with --cancel or --status.</translation>
    </message>
    <message>
        <source>无效的时间“%1”：请写成 时:分 或 时:分:秒（24小时制），例如 23:00。</source>
        <translation>Invalid time “%1”: write HH:MM or HH:MM:SS (24-hour clock), for example 23:00.</translation>
    </message>
    <message>
        <source>
退出状态：
  0  成功
  1  --cancel：没有正在运行的倒计时
  2  时间被拒绝，或用法错误
  3  --status：程序没有在运行
  4  正在运行的程序没有回应，或者没有图形会话来打开窗口
</source>
        <translation>
Exit status:
  0  success
  1  --cancel: no countdown was running
  2  the time was refused, or a usage error
  3  --status: the program is not running
  4  the running program did not answer, or there is no graphical session to open the window in
</translation>
    </message>
</context>
<context>
    <name>Instance</name>
    <message>
        <source>正在运行的 zrv_shutdown 在 %1 秒内没有回应。</source>
        <translation>The running zrv_shutdown did not answer within %1 seconds.</translation>
    </message>
    <message>
        <source>无法与正在运行的 zrv_shutdown 通信：%1</source>
        <translation>Cannot talk to the running zrv_shutdown: %1</translation>
    </message>
    <message>
        <source>倒计时已停止。
</source>
        <translation>The countdown was stopped.
</translation>
    </message>
    <message>
        <source>没有正在运行的倒计时。
</source>
        <translation>No countdown is running.
</translation>
    </message>
    <message>
        <source>zrv_shutdown 已经在运行，--dry-run 只能在它第一次启动时使用。
</source>
        <translation>zrv_shutdown is already running; --dry-run only applies when it is first started.
</translation>
    </message>
    <message>
        <source>zrv_shutdown 没有在运行。
</source>
        <translation>zrv_shutdown is not running.
</translation>
    </message>
    <message>
        <source>无法连接会话总线（%1）：本程序单独运行，其他启动和 --at、--cancel、--status 找不到它。
</source>
        <translation>Cannot reach the session bus (%1): running on its own; other starts and --at, --cancel, --status will not find this instance.
</translation>
    </message>
    <message>
        <source>无法连接会话总线（%1），找不到正在运行的 zrv_shutdown。
</source>
        <translation>Cannot reach the session bus (%1), so no running zrv_shutdown can be found.
</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>此时将会关机（试运行）</source>
        <translation>The computer would shut down now (trial run)</translation>
    </message>
    <message>
        <source>关机时间不能小于或等于当前时间</source>
        <translation>The shutdown time must be later than the current time</translation>
    </message>
    <message>
        <source>用“zrv_shutdown --help”查看用法。</source>
        <translation>See “zrv_shutdown --help” for usage.</translation>
    </message>
    <message>
        <source>zrv_shutdown 需要图形会话才能打开窗口，但没有找到显示（DISPLAY 或 WAYLAND_DISPLAY）。
</source>
        <translation>zrv_shutdown needs a graphical session to open its window, but found no display (DISPLAY or WAYLAND_DISPLAY).
</translation>
    </message>
</context>
</TS>
