// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "ProgramVersion.h"
#include "TimeOfDay.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace zrv::cli {

namespace {

struct Options
{
    QCommandLineOption at { QStringLiteral("at"),
        QCoreApplication::translate("CommandLine",
            "今天在这个时刻关机（24小时制：时:分 或 时:分:秒），规则与“开  始”按钮相同。"
            "程序已在运行时，由它来倒计时。"),
        QCoreApplication::translate("CommandLine", "时:分[:秒]") };
    QCommandLineOption cancel { QStringLiteral("cancel"),
        QCoreApplication::translate("CommandLine", "停止正在运行的倒计时。") };
    QCommandLineOption status { QStringLiteral("status"),
        QCoreApplication::translate("CommandLine", "显示一行状态：空闲，或者关机时间和剩余时间。") };
    QCommandLineOption hide { QStringLiteral("hide"),
        QCoreApplication::translate("CommandLine", "启动时不打开窗口，只在系统托盘里显示图标。") };
    QCommandLineOption dryRun { QStringLiteral("dry-run"),
        QCoreApplication::translate("CommandLine", "试运行：到时只显示提示，不真的关机。") };
    QCommandLineOption version { QStringLiteral("version"),
        QCoreApplication::translate("CommandLine", "显示版本号。") };
    QCommandLineOption help { { QStringLiteral("h"), QStringLiteral("help") },
        QCoreApplication::translate("CommandLine", "显示这段帮助。") };

    void addTo(QCommandLineParser& parser) const
    {
        parser.setApplicationDescription(
            QCoreApplication::translate("CommandLine", "在选定的时刻关闭计算机。"));
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({ at, cancel, status, hide, dryRun, version, help });
    }
};

Request usageError(const QString& text)
{
    Request request;
    request.command = Request::Command::UsageError;
    request.error = text;
    return request;
}

} // namespace

std::optional<QTime> parseTimeOfDay(const QString& text)
{
    // A time comes over D-Bus too, from any program and as long as it likes; none is longer than "23:59:59".
    // The rule reads ASCII digits only, so whatever UTF-8 makes of other characters is refused there.
    constexpr qsizetype LongestTime = 8;
    if (text.size() > LongestTime)
        return std::nullopt;
    const std::optional<std::int64_t> ms = zrv::parseTimeOfDay(text.toStdString());
    if (!ms)
        return std::nullopt;
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(*ms));
}

QString invalidTimeMessage(const QString& text)
{
    // Enough of the text to recognise it, however much a caller sent.
    constexpr qsizetype Quoted = 24;
    const QString shown = text.size() > Quoted ? text.left(Quoted) + QChar(0x2026) : text;
    return QCoreApplication::translate(
        "CommandLine", "无效的时间“%1”：请写成 时:分 或 时:分:秒（24小时制），例如 23:00。")
        .arg(shown);
}

Request parse(const QStringList& arguments)
{
    const Options options;
    QCommandLineParser parser;
    options.addTo(parser);
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    // Asking for help or the version answers that and nothing else, whatever else is on the line.
    if (parser.isSet(options.help)) {
        Request request;
        request.command = Request::Command::Help;
        return request;
    }
    if (parser.isSet(options.version)) {
        Request request;
        request.command = Request::Command::Version;
        return request;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(QCoreApplication::translate("CommandLine", "多余的参数：%1")
                              .arg(parser.positionalArguments().join(QLatin1Char(' '))));

    const QStringList times = parser.values(options.at);
    const int actions = (times.isEmpty() ? 0 : 1) + (parser.isSet(options.cancel) ? 1 : 0)
        + (parser.isSet(options.status) ? 1 : 0);
    if (actions > 1 || times.size() > 1)
        return usageError(QCoreApplication::translate(
            "CommandLine", "--at、--cancel 和 --status 只能选用其中一个，并且只能用一次。"));

    Request request;
    request.hide = parser.isSet(options.hide);
    request.dryRun = parser.isSet(options.dryRun);
    if (parser.isSet(options.cancel) || parser.isSet(options.status)) {
        if (request.hide || request.dryRun)
            return usageError(QCoreApplication::translate(
                "CommandLine", "--hide 和 --dry-run 只用于启动程序，不能与 --cancel 或 --status 同用。"));
        request.command = parser.isSet(options.cancel) ? Request::Command::Cancel : Request::Command::Status;
        return request;
    }
    if (!times.isEmpty()) {
        request.at = parseTimeOfDay(times.constFirst());
        if (!request.at)
            return usageError(invalidTimeMessage(times.constFirst()));
    }
    return request;
}

QString helpText(const QString& programName)
{
    const Options options;
    QCommandLineParser parser;
    options.addTo(parser);
    QString text = parser.helpText();
    // Qt names the program by the whole path it was started with; the usage line reads better with its name.
    if (QCoreApplication::instance()) {
        const QString startedAs = QCoreApplication::arguments().value(0);
        const qsizetype at = text.indexOf(startedAs);
        if (!startedAs.isEmpty() && at >= 0 && at < text.indexOf(QLatin1Char('\n')))
            text.replace(at, startedAs.size(), programName);
    }
    return text
        + QCoreApplication::translate("CommandLine",
            "\n退出状态：\n"
            "  0  成功\n"
            "  1  --cancel：没有正在运行的倒计时\n"
            "  2  时间被拒绝，或用法错误\n"
            "  3  --status：程序没有在运行\n"
            "  4  正在运行的程序或会话总线没有回应，名称被另一个程序占用，或者无法打开窗口\n");
}

QString versionText()
{
    return QStringLiteral("zrv_shutdown %1\n").arg(QLatin1String(ProgramVersion));
}

} // namespace zrv::cli
