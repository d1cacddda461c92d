<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CommandLine</name>
    <message>
        <source>今天在这个时刻关机（24小时制：时:分 或 时:分:秒），规则与“开  始”按钮相同。程序已在运行时，由它来倒计时。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>时:分[:秒]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>停止正在运行的倒计时。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>显示一行状态：空闲，或者关机时间和剩余时间。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>启动时不打开窗口，只在系统托盘里显示图标。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>试运行：到时只显示提示，不真的关机。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>显示版本号。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>显示这段帮助。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>在选定的时刻关闭计算机。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>多余的参数：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--at、--cancel 和 --status 只能选用其中一个，并且只能用一次。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--hide 和 --dry-run 只用于启动程序，不能与 --cancel 或 --status 同用。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无效的时间“%1”：请写成 时:分 或 时:分:秒（24小时制），例如 23:00。</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
