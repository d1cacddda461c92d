// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "ProgramVersion.h"
#include "TimeOfDay.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace zrv::cli {

namespace {

struct Options
{
    QCommandLineOption at { QStringLiteral("at"),
        QCoreApplication::translate("CommandLine",
            "今天在这个时刻关机（24小时制：时:分 或 时:分:秒），规则与“开  始”按钮相同。"
            "程序已在运行时，由它来倒计时。"),
        QCoreApplication::translate("CommandLine", "时:分[:秒]") };
    QCommandLineOption in { QStringLiteral("in"),
        QCoreApplication::translate("CommandLine",
            "在这段时间以后关机：分钟数（90），或者小时和分钟（2h、45m、1h30m），最长 24 小时；"
            "可以跨过午夜。程序已在运行时，由它来倒计时；已在倒计时的，改为新的时间（--at 也是这样）。"),
        QCoreApplication::translate("CommandLine", "时长") };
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
        parser.addOptions({ at, in, cancel, status, hide, dryRun, version, help });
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

std::optional<qint64> parseDuration(const QString& text)
{
    // Bounded before the pattern sees it: it also comes over D-Bus, as long as any program likes.
    constexpr qsizetype LongestDuration = 8;
    if (text.size() > LongestDuration)
        return std::nullopt;
    // The whole text: "$" would also match before a final line end.
    static const QRegularExpression minutesOnly(QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{1,4})")));
    static const QRegularExpression hoursMinutes(
        QRegularExpression::anchoredPattern(QStringLiteral("(?:([0-9]{1,2})h)?(?:([0-9]{1,4})m)?")));
    qint64 minutes = 0;
    if (const QRegularExpressionMatch match = minutesOnly.match(text); match.hasMatch()) {
        minutes = match.captured(1).toLongLong();
    } else if (const QRegularExpressionMatch parts = hoursMinutes.match(text); parts.hasMatch()) {
        minutes = parts.captured(1).toLongLong() * 60 + parts.captured(2).toLongLong();
    } else {
        return std::nullopt;
    }
    if (minutes <= 0 || minutes > 24 * 60)
        return std::nullopt;
    return minutes * 60 * 1000;
}

QString invalidDurationMessage(const QString& text)
{
    constexpr qsizetype Quoted = 24;
    const QString shown = text.size() > Quoted ? text.left(Quoted) + QChar(0x2026) : text;
    return QCoreApplication::translate("CommandLine",
        "无效的时长“%1”：请写成分钟数（如 90）或小时和分钟（如 2h、45m、1h30m），最长 24 小时。")
        .arg(shown);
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

    const QStringList durations = parser.values(options.in);
    if (!durations.isEmpty() && (actions > 0 || durations.size() > 1))
        return usageError(QCoreApplication::translate(
            "CommandLine", "--in 不能与 --at、--cancel 或 --status 同用，并且只能用一次。"));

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
    if (!durations.isEmpty()) {
        request.in = durations.constFirst();
        request.inMs = parseDuration(request.in);
        if (!request.inMs)
            return usageError(invalidDurationMessage(request.in));
    }
    return request;
}

namespace {

constexpr int HelpWidth = 80;

// Columns a character takes in a terminal: two for the wide characters of East Asian scripts (Chinese among
// them), one for the rest. Qt's own help counts characters, so Chinese help ran past its column and edge.
int columns(char32_t c)
{
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F)
        || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F)
        || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

int columns(QStringView text)
{
    int result = 0;
    for (const char32_t c : text.toUcs4())
        result += columns(c);
    return result;
}

// The pieces a line may break between: a word of narrow characters with the spaces after it, or one wide
// character (Chinese breaks between any two). As in print, an opening bracket or quote never ends a line and
// a closing one or a comma never starts one: they stay with their neighbour.
QStringList breakPieces(const QString& text)
{
    static const QString opening = QStringLiteral("“‘（《「【([");
    static const QString closing = QStringLiteral("”’），。、：；！？》」】)]");
    QStringList pieces;
    bool glueNext = false;
    for (const char32_t c : text.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        const bool wide = columns(c) == 2;
        const bool joinsLast = !pieces.isEmpty()
            && (glueNext || closing.contains(character)
                || (!wide && c != U' ' && !pieces.last().endsWith(QLatin1Char(' '))
                    && columns(QStringView(pieces.last()).right(1)) == 1));
        if (joinsLast)
            pieces.last() += character;
        else
            pieces << character;
        glueNext = opening.contains(character);
    }
    return pieces;
}

// text filled into lines of at most HelpWidth columns; the first starts after `first` (already written,
// `indent` columns wide), the others with `indent` spaces.
QString fill(const QString& first, int indent, const QString& text)
{
    QString result = first;
    int used = indent;
    bool lineEmpty = true;
    for (const QString& piece : breakPieces(text)) {
        const int width = columns(QStringView(piece).trimmed());
        if (!lineEmpty && used + width > HelpWidth) {
            while (result.endsWith(QLatin1Char(' ')))
                result.chop(1);
            result += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            used = indent;
            lineEmpty = true;
            if (piece.trimmed().isEmpty())
                continue;
        }
        result += piece;
        used += columns(piece);
        lineEmpty = false;
    }
    while (result.endsWith(QLatin1Char(' ')))
        result.chop(1);
    return result + QLatin1Char('\n');
}

QString optionNames(const QCommandLineOption& option)
{
    QStringList names;
    for (const QString& name : option.names())
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString text = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        text += QStringLiteral(" <%1>").arg(option.valueName());
    return text;
}

} // namespace

QString helpText(const QString& programName)
{
    const Options options;
    const QList<const QCommandLineOption*> all { &options.at, &options.in, &options.cancel, &options.status, &options.hide,
        &options.dryRun, &options.version, &options.help };
    // Qt's own words for the frame of the help, with Qt's translations of them (ours carries them unchanged
    // into English).
    QString text = fill(QString(), 0,
                       QCoreApplication::translate("QCommandLineParser", "Usage: %1")
                           .arg(programName + QLatin1Char(' ')
                               + QCoreApplication::translate("QCommandLineParser", "[options]")))
        + fill(QString(), 0, QCoreApplication::translate("CommandLine", "在选定的时刻关闭计算机。"))
        + QLatin1Char('\n') + QCoreApplication::translate("QCommandLineParser", "Options:") + QLatin1Char('\n');
    int nameColumns = 0;
    for (const QCommandLineOption* option : all)
        nameColumns = std::max(nameColumns, columns(optionNames(*option)));
    const int descriptionAt = 2 + nameColumns + 2;
    for (const QCommandLineOption* option : all) {
        const QString names = optionNames(*option);
        const QString first
            = QStringLiteral("  ") + names + QString(descriptionAt - 2 - columns(names), QLatin1Char(' '));
        text += fill(first, descriptionAt, option->description());
    }
    // The statuses as "  N  text", continued under their text.
    const QString statuses = QCoreApplication::translate("CommandLine",
        "\n退出状态：\n"
        "  0  成功\n"
        "  1  --cancel：没有正在运行的倒计时\n"
        "  2  时间被拒绝，或用法错误\n"
        "  3  --status：程序没有在运行\n"
        "  4  正在运行的程序或会话总线没有回应，名称被另一个程序占用，或者无法打开窗口\n");
    static const QRegularExpression statusLine(QStringLiteral("^(  \\d  )(.*)$"));
    const QStringList lines = statuses.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i == lines.size() - 1 && lines[i].isEmpty())
            break;
        const QRegularExpressionMatch match = statusLine.match(lines[i]);
        text += match.hasMatch() ? fill(match.captured(1), 5, match.captured(2)) : fill(QString(), 0, lines[i]);
    }
    return text;
}

QString versionText()
{
    return QStringLiteral("zrv_shutdown %1\n").arg(QLatin1String(ProgramVersion));
}

} // namespace zrv::cli
