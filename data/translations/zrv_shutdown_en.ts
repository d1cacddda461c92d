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
  4  正在运行的程序或会话总线没有回应，名称被另一个程序占用，或者无法打开窗口
</source>
        <translation>
Exit status:
  0  success
  1  --cancel: no countdown was running
  2  the time was refused, or a usage error
  3  --status: the program is not running
  4  the running program or the session bus did not answer, another program holds the name, or the window cannot be opened
</translation>
    </message>
    <message>
        <source>在这段时间以后关机：分钟数（90），或者小时和分钟（2h、45m、1h30m），最长 24 小时；可以跨过午夜。程序已在运行时，由它来倒计时；已在倒计时的，改为新的时间（--at 也是这样）。</source>
        <translation>Shut down after this long: minutes (90), or hours and minutes (2h, 45m, 1h30m), at most 24 hours; it may reach past midnight. When the program is already running, it counts down; a countdown already running takes the new time (so does --at).</translation>
    </message>
    <message>
        <source>时长</source>
        <translation>DURATION</translation>
    </message>
    <message>
        <source>无效的时长“%1”：请写成分钟数（如 90）或小时和分钟（如 2h、45m、1h30m），最长 24 小时。</source>
        <translation>Invalid duration “%1”: write minutes (such as 90) or hours and minutes (such as 2h, 45m, 1h30m), at most 24 hours.</translation>
    </message>
    <message>
        <source>--in 不能与 --at、--cancel 或 --status 同用，并且只能用一次。</source>
        <translation>--in cannot be used with --at, --cancel or --status, and only once.</translation>
    </message>
</context>
<context>
    <name>IdleInhibitor</name>
    <message>
        <source>已设定定时关机，在关机前保持本机不进入睡眠</source>
        <translation>A timed shutdown is set: keeping this computer awake until it</translation>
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
    <message>
        <source>会话总线在 %1 秒内没有回应，无法联系正在运行的 zrv_shutdown；什么也没有改变。
</source>
        <translation>The session bus did not answer within %1 seconds, so no running zrv_shutdown can be reached; nothing was changed.
</translation>
    </message>
    <message>
        <source>它在 %1 秒内没有回应</source>
        <translation>it did not answer within %1 seconds</translation>
    </message>
    <message>
        <source>正在运行的 zrv_shutdown 在 %1 秒内没有回应；什么也没有改变。</source>
        <translation>The running zrv_shutdown did not answer within %1 seconds; nothing was changed.</translation>
    </message>
    <message>
        <source>会话总线上的名称 com.zorvat.zrv_shutdown 被另一个程序占用，它不是 zrv_shutdown（%1）。
</source>
        <translation>Another program holds the name com.zorvat.zrv_shutdown on the session bus; it is not zrv_shutdown (%1).
</translation>
    </message>
    <message>
        <source>会话总线上的名称 com.zorvat.zrv_shutdown 被另一个程序占用（%1）：本程序单独运行，其他启动和 --at、--cancel、--status 找不到它。
</source>
        <translation>Another program holds the name com.zorvat.zrv_shutdown on the session bus (%1): running on its own; other starts and --at, --cancel, --status will not find this instance.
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
        <source>用“zrv_shutdown --help”查看用法。</source>
        <translation>See “zrv_shutdown --help” for usage.</translation>
    </message>
    <message>
        <source>zrv_shutdown 需要图形会话才能打开窗口，但没有找到显示（DISPLAY 或 WAYLAND_DISPLAY）。
</source>
        <translation>zrv_shutdown needs a graphical session to open its window, but found no display (DISPLAY or WAYLAND_DISPLAY).
</translation>
    </message>
    <message>
        <source>zrv_shutdown 无法打开窗口：Qt 的图形平台没能启动。请检查 DISPLAY、WAYLAND_DISPLAY、QT_QPA_PLATFORM 和 -platform 选项。
</source>
        <translation>zrv_shutdown cannot open its window: Qt&apos;s graphical platform could not be started. Check DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM and the -platform option.
</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>Zorvat定时关机</source>
        <translation>Zorvat Timed Shutdown</translation>
    </message>
</context>
<context>
    <name>PowerOff</name>
    <message>
        <source>关机提示：时间到</source>
        <translation>Shutdown notice: the time has come</translation>
    </message>
    <message>
        <source>Zorvat定时关机</source>
        <translation>Zorvat Timed Shutdown</translation>
    </message>
</context>
<context>
    <name>PowerRefusal</name>
    <message>
        <source>“%1”（%2）</source>
        <translation>&quot;%1&quot; (%2)</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>找不到系统的电源管理服务（logind 或 ConsoleKit），本程序无法关机。请手动关机，或请管理员检查系统的电源管理服务。</source>
        <translation>The system&apos;s power service (logind or ConsoleKit) could not be found, so this program cannot shut the computer down. Please shut down by hand, or ask the administrator to check the power service.</translation>
    </message>
    <message>
        <source>系统的电源管理服务没有及时回应，本机可能不会关机。请稍后再试，或手动关机。</source>
        <translation>The system&apos;s power service did not answer in time; the computer may not shut down. Please try again later, or shut down by hand.</translation>
    </message>
    <message>
        <source>系统要求输入密码才能关机：可能还有其他用户登录着本机，或者系统的策略要求验证身份。定时关机时无人输入密码，所以本程序无法关机。请让其他用户先退出登录，或请管理员允许当前用户直接关机。</source>
        <translation>The system wants a password before it shuts down: another user may be logged in, or the system&apos;s policy asks for one. Nobody is there to type it at the shutdown time, so this program cannot shut down. Ask the other users to log out first, or ask the administrator to allow the current user to shut down directly.</translation>
    </message>
    <message>
        <source>系统不允许当前用户关机。请管理员允许当前用户关机，或手动关机。</source>
        <translation>The system does not allow the current user to shut down. Ask the administrator to allow it, or shut down by hand.</translation>
    </message>
    <message>
        <source>本机的系统不支持由程序关机（例如在容器或远程会话中）。请手动关机。</source>
        <translation>This system does not let programs shut it down (in a container or a remote session, for example). Please shut down by hand.</translation>
    </message>
    <message>
        <source>系统对能否关机给出了本程序不认识的回答，本程序不会贸然关机。请手动关机。</source>
        <translation>The system gave an answer this program does not know about whether it may shut down, so it will not risk it. Please shut down by hand.</translation>
    </message>
    <message>
        <source>系统拒绝了关机请求：当前用户没有关机的权限。请管理员允许当前用户关机，或手动关机。</source>
        <translation>The system refused the shutdown: the current user is not allowed to shut down. Ask the administrator to allow it, or shut down by hand.</translation>
    </message>
    <message>
        <source>另一个程序正在阻止关机（它在做不宜中断的工作）。请等它完成或关闭它，然后再试。</source>
        <translation>Another program is holding off the shutdown (it is doing work that should not be interrupted). Wait for it to finish or close it, then try again.</translation>
    </message>
    <message>
        <source>%1正在阻止关机。请等它完成或关闭它，然后再试。</source>
        <translation>%1 is holding off the shutdown. Wait for it to finish or close it, then try again.</translation>
    </message>
    <message>
        <source>系统要求输入密码才能关机，而定时关机时无人输入。请管理员允许当前用户不经验证直接关机，或手动关机。</source>
        <translation>The system wants a password before it shuts down, and nobody is there to type it at the shutdown time. Ask the administrator to allow the current user to shut down without one, or shut down by hand.</translation>
    </message>
    <message>
        <source>关机请求没有成功。系统给出的原因见详细信息。请手动关机。</source>
        <translation>The shutdown request did not succeed; the system&apos;s reason is in the details. Please shut down by hand.</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Usage: %1</source>
        <translation>Usage: %1</translation>
    </message>
    <message>
        <source>[options]</source>
        <translation>[options]</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Options:</translation>
    </message>
</context>
<context>
    <name>Status</name>
    <message>
        <source>将在 %1 关机，还剩 %2</source>
        <translation>Shutting down at %1, %2 left</translation>
    </message>
    <message>
        <source>设定的关机时间 %1 已经过去，电脑将在 %2 秒后关机</source>
        <translation>The shutdown time %1 has passed; the computer will shut down in %2 seconds</translation>
    </message>
    <message>
        <source>已请求关机，正在等待系统答复</source>
        <translation>Shutdown requested, waiting for the system&apos;s answer</translation>
    </message>
    <message>
        <source>系统已接受关机请求，正在关机</source>
        <translation>The system accepted the shutdown request and is shutting down</translation>
    </message>
    <message>
        <source>空闲</source>
        <translation>Idle</translation>
    </message>
    <message>
        <source>已请求关机</source>
        <translation>Requested</translation>
    </message>
    <message>
        <source>正在关机</source>
        <translation>Shutting down</translation>
    </message>
    <message>
        <source>明天 %1</source>
        <translation>tomorrow %1</translation>
    </message>
</context>
<context>
    <name>TMainFrm</name>
    <message>
        <source>Zorvat定时关机</source>
        <translation>Zorvat Timed Shutdown</translation>
    </message>
    <message>
        <source>开  始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>还原主窗口</source>
        <translation>Restore window</translation>
    </message>
    <message>
        <source>退出程序</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>请选择关机时间:</source>
        <translation>Shut down at:</translation>
    </message>
    <message>
        <source>停  止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>提示:点击最小化或关闭可以将本窗口最小化到系统托盘图标哟!</source>
        <translation>Tip: minimize or close to send this window to the tray!</translation>
    </message>
    <message>
        <source>捐助我们</source>
        <translation>Donate</translation>
    </message>
    <message>
        <source>使用帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>访问Zorvat</source>
        <translation>Visit Zorvat</translation>
    </message>
    <message>
        <source>1.52 修正了和某些软件冲突导致关机失败的问题。</source>
        <translation>1.52 fixes a conflict with some programs that made the shutdown fail.</translation>
    </message>
    <message>
        <source>倒计时正在进行，请先停止。</source>
        <translation>A countdown is running; stop it first.</translation>
    </message>
    <message>
        <source>关机时间不能小于或等于当前时间</source>
        <translation>The shutdown time must be later than the current time</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>系统时间被往回调整了，设定的关机时间已在一天以后，倒计时已停止。请重新设定关机时间。</source>
        <translation>The system time was set back, so the shutdown time now lies more than a day ahead; the countdown was stopped. Please set the shutdown time again.</translation>
    </message>
    <message>
        <source>设定的关机时间 %1 已经过去，倒计时在这段时间里没能运行（电脑可能处于睡眠状态，或者系统时间被更改了）。

电脑将在 %2 秒后关机。</source>
        <translation>The shutdown time %1 has passed while the countdown could not run (the computer may have been asleep, or the system time was changed).

The computer will shut down in %2 seconds.</translation>
    </message>
    <message>
        <source>立即关机</source>
        <translation>Shut down now</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>关机时间</source>
        <translation>Shutdown time</translation>
    </message>
    <message>
        <source>剩余时间</source>
        <translation>Time left</translation>
    </message>
    <message>
        <source>公告</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>今天没有 %1 这个时刻：时钟在今天调整（夏令时），跳过了这段时间。请选择其他时间。</source>
        <translation>There is no %1 today: the clock changes today (daylight saving time) and skips that time. Please choose another time.</translation>
    </message>
    <message>
        <source>无法关闭计算机。</source>
        <translation>The computer cannot be shut down.</translation>
    </message>
    <message>
        <source>设定的关机时间 %1 已经过去：倒计时期间系统的时区或夏令时发生了变化，时钟向前跳过了它。

电脑将在 %2 秒后关机。</source>
        <translation>The shutdown time %1 has passed: the time zone or daylight saving time changed during the countdown and the clock jumped past it.

The computer will shut down in %2 seconds.</translation>
    </message>
    <message>
        <source>倒计时已开始，但到时可能无法关机。</source>
        <translation>The countdown has started, but the computer may not be able to shut down at the time.</translation>
    </message>
    <message>
        <source>不能再推迟了：关机时间最多只能推迟到设定的时间 %1 之后 24 小时。</source>
        <translation>The shutdown cannot be postponed any further: it can be postponed to at most 24 hours after the time you set, %1.</translation>
    </message>
    <message>
        <source>推迟10分钟</source>
        <translation>Postpone 10 minutes</translation>
    </message>
    <message>
        <source>取消关机</source>
        <translation>Cancel shutdown</translation>
    </message>
    <message>
        <source>关机时间最多只能在 24 小时以后。</source>
        <translation>The shutdown time can be at most 24 hours from now.</translation>
    </message>
    <message>
        <source>关机时间已从 %1 改为 %2。</source>
        <translation>The shutdown time has been changed from %1 to %2.</translation>
    </message>
    <message>
        <source>这是没有配置制造商网站的版本，没有公告。</source>
        <translation>This copy was built without the maker&apos;s site: there are no notices.</translation>
    </message>
    <message>
        <source>今天的关机时刻，时:分:秒（24小时制）；按回车开始倒计时</source>
        <translation>Today&apos;s shutdown time, hours:minutes:seconds (24-hour clock); press Enter to start the countdown</translation>
    </message>
    <message>
        <source>（试运行）</source>
        <translation> (dry run)</translation>
    </message>
</context>
<context>
    <name>TQovOpenUrl</name>
    <message>
        <source>无法打开网页 %1：没有找到可以打开网页的浏览器。</source>
        <translation>Cannot open the page %1: no browser was found to open it.</translation>
    </message>
</context>
<context>
    <name>TWebBrowser</name>
    <message>
        <source>公告暂时无法显示。</source>
        <translation>The notice cannot be shown at the moment.</translation>
    </message>
</context>
<context>
    <name>TauAutoUpgrader</name>
    <message>
        <source>无法连接到更新服务器。</source>
        <translation>Cannot connect to the update server.</translation>
    </message>
    <message>
        <source>更新服务器上没有可用的更新信息。</source>
        <translation>The update server has no usable update information.</translation>
    </message>
    <message>
        <source>当前版本 %1 已是最新版本。</source>
        <translation>Version %1 is the latest version.</translation>
    </message>
    <message>
        <source>发现新版本 %1（当前版本 %2）。</source>
        <translation>A new version %1 is available (this is version %2).</translation>
    </message>
    <message>
        <source>

现在下载并更新吗？</source>
        <translation>

Download and update now?</translation>
    </message>
    <message>
        <source>立即更新</source>
        <translation>Update now</translation>
    </message>
    <message>
        <source>以后再说</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>正在下载新版本 %1……</source>
        <translation>Downloading version %1…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>
程序没有任何改动。</source>
        <translation>
The program was not changed.</translation>
    </message>
    <message>
        <source>下载的新版本文件与更新信息不符（大小或签名不对），已丢弃。</source>
        <translation>The downloaded file does not match the update information (wrong size or signature) and was discarded.</translation>
    </message>
    <message>
        <source>下载的新版本文件比更新信息所说的大，已放弃。</source>
        <translation>The downloaded file is larger than the update information says; the update was abandoned.</translation>
    </message>
    <message>
        <source>下载新版本超时：更新服务器发送得太慢，已放弃。</source>
        <translation>The download timed out: the update server sent too slowly; the update was abandoned.</translation>
    </message>
    <message>
        <source>下载新版本时与更新服务器的连接中断了。</source>
        <translation>The connection to the update server broke off during the download.</translation>
    </message>
    <message>
        <source>更新服务器上找不到新版本的文件（HTTP %1）。</source>
        <translation>The update server does not have the new version&apos;s file (HTTP %1).</translation>
    </message>
    <message>
        <source>新版本的下载地址不安全，已放弃更新。</source>
        <translation>The new version&apos;s download address is not secure; the update was abandoned.</translation>
    </message>
    <message>
        <source>无法自动更新：%1 不是当前用户自己的这个程序文件（或者程序正以 root 身份运行）。
请通过软件包管理器更新，或者请安装本程序的人更新。
程序没有任何改动。</source>
        <translation>Cannot update automatically: %1 is not this program&apos;s file owned by the current user (or the program runs as root).
Please update through the package manager, or ask whoever installed the program.
The program was not changed.</translation>
    </message>
    <message>
        <source>无法更新：没有写入程序所在文件夹 %1 的权限。
如果本程序是通过软件包管理器安装的，请通过软件包管理器更新。
程序没有任何改动。</source>
        <translation>Cannot update: no permission to write to the program&apos;s folder %1.
If the program was installed by a package manager, please update it there.
The program was not changed.</translation>
    </message>
    <message>
        <source>无法写入新版本：%1
程序没有任何改动。</source>
        <translation>Cannot write the new version: %1
The program was not changed.</translation>
    </message>
    <message>
        <source>新版本已安装，将在下次启动时生效。</source>
        <translation>The new version is installed and takes effect at the next start.</translation>
    </message>
    <message>
        <source>新版本已经安装好了，但无法启动它，请手动重新启动本程序。</source>
        <translation>The new version is installed but could not be started; please restart the program yourself.</translation>
    </message>
</context>
<context>
    <name>Warning</name>
    <message>
        <source>另一个程序</source>
        <translation>Another program</translation>
    </message>
    <message>
        <source>%1正在阻止关机</source>
        <translation>%1 is holding off the shutdown</translation>
    </message>
    <message>
        <source>%1正在阻止关机（原因：%2）</source>
        <translation>%1 is holding off the shutdown (reason: %2)</translation>
    </message>
    <message>
        <source>Zorvat定时关机</source>
        <translation>Zorvat Timed Shutdown</translation>
    </message>
    <message>
        <source>推迟10分钟</source>
        <translation>Postpone 10 minutes</translation>
    </message>
    <message>
        <source>取消关机</source>
        <translation>Cancel shutdown</translation>
    </message>
    <message>
        <source>注意：%1，到时可能无法关机。</source>
        <translation>Note: %1, so the computer may not shut down at the time.</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>注意：系统要求输入密码才能关机（可能还有其他用户登录着本机），到时可能无法关机。</source>
        <translation>Note: the system wants a password to shut down (another user may be logged in), so the computer may not shut down at the time.</translation>
    </message>
    <message>
        <source>注意：系统不允许当前用户关机，到时可能无法关机。</source>
        <translation>Note: the system does not allow the current user to shut down, so the computer may not shut down at the time.</translation>
    </message>
    <message>
        <source>注意：本机的系统不支持由程序关机，到时可能无法关机。</source>
        <translation>Note: this system does not let programs shut it down, so the computer may not shut down at the time.</translation>
    </message>
    <message>
        <source>注意：系统对能否关机给出了无法识别的回答，到时可能无法关机。</source>
        <translation>Note: the system gave an unknown answer about shutting down, so the computer may not shut down at the time.</translation>
    </message>
    <message>
        <source>本机将在 1 分钟后（%1）关机。请立即保存您的工作。</source>
        <translation>This computer will shut down in 1 minute (%1). Save your work now.</translation>
    </message>
    <message>
        <source>本机将在 5 分钟后（%1）关机。请保存您的工作。</source>
        <translation>This computer will shut down in 5 minutes (%1). Please save your work.</translation>
    </message>
    <message>
        <source>如需取消，请打开本程序的窗口（双击托盘图标，或在托盘图标的菜单中选择“还原主窗口”），点击“停  止”。</source>
        <translation>To cancel, open this program&apos;s window (double-click the tray icon, or choose &quot;Restore window&quot; in its menu) and click &quot;Stop&quot;.</translation>
    </message>
</context>
<context>
    <name>Windows</name>
    <message>
        <source>更新服务器上找不到新版本的文件。</source>
        <translation>The update server does not have the new version&apos;s file.</translation>
    </message>
    <message>
        <source>无法自动更新：本程序是为这台电脑的所有用户安装的（%1）。
请用新版本的安装程序更新。
程序没有任何改动。</source>
        <translation>Cannot update automatically: the program is installed for all users of this computer (%1).
Please update with the new version&apos;s installer.
The program was not changed.</translation>
    </message>
    <message>
        <source>无法自动更新：%1 不是本程序的程序文件。
请用新版本的安装程序更新。
程序没有任何改动。</source>
        <translation>Cannot update automatically: %1 is not this program&apos;s file.
Please update with the new version&apos;s installer.
The program was not changed.</translation>
    </message>
    <message>
        <source>无法更新：没有写入程序所在文件夹的权限（%1）。
请用新版本的安装程序更新。
程序没有任何改动。</source>
        <translation>Cannot update: no permission to write to the program&apos;s folder (%1).
Please update with the new version&apos;s installer.
The program was not changed.</translation>
    </message>
</context>
<context>
    <name>zrv::update::Installer</name>
    <message>
        <source>此版本不能自动更新</source>
        <translation>this version cannot update itself</translation>
    </message>
    <message>
        <source>权限不够</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>文件系统是只读的</source>
        <translation>the file system is read-only</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>not enough disk space</translation>
    </message>
    <message>
        <source>超出了磁盘配额</source>
        <translation>disk quota exceeded</translation>
    </message>
    <message>
        <source>文件太大（超出了文件大小的限制）</source>
        <translation>file too large (over the file size limit)</translation>
    </message>
    <message>
        <source>读写出错</source>
        <translation>input/output error</translation>
    </message>
    <message>
        <source>文件或文件夹不存在</source>
        <translation>no such file or folder</translation>
    </message>
    <message>
        <source>文件正在使用中</source>
        <translation>the file is in use</translation>
    </message>
    <message>
        <source>系统错误 %1（%2）</source>
        <translation>system error %1 (%2)</translation>
    </message>
    <message>
        <source>程序文件 %1 不存在</source>
        <translation>the program file %1 does not exist</translation>
    </message>
    <message>
        <source>程序 %1 不是普通文件</source>
        <translation>the program %1 is not a regular file</translation>
    </message>
</context>
</TS>
