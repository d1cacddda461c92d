// SPDX-License-Identifier: GPL-3.0-or-later
// The command line, as the program reads it: which command, which time, and what is refused.
#include "CommandLine.h"

#include <QTest>

using zrv::cli::Request;
using Command = Request::Command;

// Both types are declared to the meta-type system so they can be held in QTest data columns.
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(std::optional<QTime>)

class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row names the parse result expected; the lambda's defaults let most rows give only the
    // command and any time.
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Command>("command");
        QTest::addColumn<std::optional<QTime>>("at");
        QTest::addColumn<bool>("hide");
        QTest::addColumn<bool>("dryRun");

        // Needed to skip past the time argument and set hide in the "--hide" row.
        const std::optional<QTime> none;
        const auto row = [](const char* name, const QStringList& arguments, Command command,
                             std::optional<QTime> at = std::nullopt, bool hide = false, bool dryRun = false) {
            QTest::newRow(name) << arguments << command << at << hide << dryRun;
        };
        row("nothing: open the window", {}, Command::Start);
        // Accepted times are H or HH hours with two-digit minutes and optional two-digit seconds,
        // from 0:00 to 23:59:59.
        row("--at HH:MM", { "--at", "23:00" }, Command::Start, QTime(23, 0));
        row("--at HH:MM:SS", { "--at", "07:05:09" }, Command::Start, QTime(7, 5, 9));
        row("--at=H:MM", { "--at=7:30" }, Command::Start, QTime(7, 30));
        row("--at midnight", { "--at", "0:00" }, Command::Start, QTime(0, 0));
        row("--at last second", { "--at", "23:59:59" }, Command::Start, QTime(23, 59, 59));
        row("--hide --dry-run --at", { "--hide", "--dry-run", "--at", "22:15" }, Command::Start,
            QTime(22, 15), true, true);
        row("--hide", { "--hide" }, Command::Start, none, true);
        row("--cancel", { "--cancel" }, Command::Cancel);
        row("--status", { "--status" }, Command::Status);
        row("--version", { "--version" }, Command::Version);
        row("--help", { "--help" }, Command::Help);
        row("-h", { "-h" }, Command::Help);
        // --help wins even over an invalid --at and an option it would clash with; no usage error
        // results.
        row("--help wins over the rest", { "--status", "--help", "--at", "nonsense" }, Command::Help);
        row("--version wins over the rest", { "--cancel", "--version" }, Command::Version);

        // Values past a field's range are refused, not carried over into the next field.
        row("hour 24", { "--at", "24:00" }, Command::UsageError);
        row("minute 60", { "--at", "23:60" }, Command::UsageError);
        row("second 60", { "--at", "23:59:60" }, Command::UsageError);
        row("hours only", { "--at", "23" }, Command::UsageError);
        row("one-digit minute", { "--at", "23:5" }, Command::UsageError);
        row("four fields", { "--at", "1:02:03:04" }, Command::UsageError);
        row("twelve-hour clock", { "--at", "11:00pm" }, Command::UsageError);
        row("a date", { "--at", "2026-12-13 23:00" }, Command::UsageError);
        row("blank", { "--at", "" }, Command::UsageError);
        row("signed", { "--at", "-1:00" }, Command::UsageError);
        // A script's value read with its line end still on.
        row("trailing newline", { "--at", "23:58\n" }, Command::UsageError);
        // A line end at either end, or a trailing space, is refused and not trimmed.
        row("leading newline", { "--at", "\n23:58" }, Command::UsageError);
        row("trailing space", { "--at", "23:58 " }, Command::UsageError);
        row("--at without a value", { "--at" }, Command::UsageError);
        // A repeated option is an error, not a case where the last one wins.
        row("--at twice", { "--at", "1:00", "--at", "2:00" }, Command::UsageError);
        row("--at and --cancel", { "--at", "23:00", "--cancel" }, Command::UsageError);
        row("--cancel and --status", { "--cancel", "--status" }, Command::UsageError);
        // --hide and --dry-run only go with a start; with any other command they are errors.
        row("--hide with --status", { "--hide", "--status" }, Command::UsageError);
        row("--dry-run with --cancel", { "--dry-run", "--cancel" }, Command::UsageError);
        row("unknown option", { "--shutdown-now" }, Command::UsageError);
        row("an argument", { "23:00" }, Command::UsageError);
    }

    // The program name is put in front as the first argument; usage errors are only checked to
    // carry some text.
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Command, command);
        QFETCH(std::optional<QTime>, at);
        QFETCH(bool, hide);
        QFETCH(bool, dryRun);

        const Request request = zrv::cli::parse(QStringList { QStringLiteral("zrv_shutdown") } + arguments);
        QCOMPARE(request.command, command);
        if (command == Command::UsageError) {
            QVERIFY2(!request.error.isEmpty(), "a usage error says what is wrong");
            return;
        }
        QVERIFY(request.error.isEmpty());
        QCOMPARE(request.at, at);
        QCOMPARE(request.hide, hide);
        QCOMPARE(request.dryRun, dryRun);
    }

    void parseDuration_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // 0 can serve as the mark because a zero duration is itself refused.
        QTest::addColumn<qint64>("ms"); // 0: a usage error
        const qint64 minute = 60'000;
        const auto row = [](const char* name, const QStringList& arguments, qint64 ms) {
            QTest::newRow(name) << arguments << ms;
        };
        // A bare number counts minutes; hours come before minutes; the limit is one day, so 1440
        // minutes pass and 1441 fail.
        row("minutes by default", { "--in", "90" }, 90 * minute);
        row("hours and minutes", { "--in", "1h30m" }, 90 * minute);
        row("minutes", { "--in", "45m" }, 45 * minute);
        row("hours", { "--in", "2h" }, 120 * minute);
        row("a whole day", { "--in", "24h" }, 1440 * minute);
        row("a day in minutes", { "--in", "1440" }, 1440 * minute);
        row("--in= with --hide", { "--hide", "--in=5" }, 5 * minute);
        row("more than a day", { "--in", "24h1m" }, 0);
        row("more than a day in minutes", { "--in", "1441" }, 0);
        row("zero", { "--in", "0" }, 0);
        row("zero hours", { "--in", "0h" }, 0);
        row("blank", { "--in", "" }, 0);
        row("seconds", { "--in", "30s" }, 0);
        row("minutes before hours", { "--in", "30m1h" }, 0);
        row("signed", { "--in", "-5" }, 0);
        row("a fraction", { "--in", "1.5h" }, 0);
        row("upper case", { "--in", "2H" }, 0);
        row("trailing newline", { "--in", "90\n" }, 0);
        row("trailing space", { "--in", "90 " }, 0);
        // Only ASCII digits count; full-width digits are refused.
        row("full-width digits", { "--in", "９０" }, 0);
        // Nine characters are refused though their value is 90, so length is checked, not only the
        // value.
        row("too long", { "--in", "000000090" }, 0);
        row("twice", { "--in", "5", "--in", "6" }, 0);
        row("with --at", { "--in", "5", "--at", "23:00" }, 0);
        row("with --cancel", { "--in", "5", "--cancel" }, 0);
        row("with --status", { "--status", "--in", "5" }, 0);
    }

    // A valid duration starts, sets inMs in milliseconds, arms, and leaves at empty.
    void parseDuration()
    {
        QFETCH(QStringList, arguments);
        QFETCH(qint64, ms);
        const Request request = zrv::cli::parse(QStringList { QStringLiteral("zrv_shutdown") } + arguments);
        if (ms == 0) {
            QCOMPARE(request.command, Command::UsageError);
            QVERIFY2(!request.error.isEmpty(), "a usage error says what is wrong");
            return;
        }
        QCOMPARE(request.command, Command::Start);
        QCOMPARE(request.inMs, std::optional<qint64>(ms));
        QVERIFY(request.arms());
        QVERIFY(!request.at);
    }

    void usageErrorNamesTheCulprit_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("culprit");
        QTest::newRow("bad time") << QStringList { "--at", "25:61" } << "25:61";
        QTest::newRow("bad duration") << QStringList { "--in", "3d" } << "3d";
        // An unknown option is named without its dashes.
        QTest::newRow("unknown option") << QStringList { "--shutdown-now" } << "shutdown-now";
        QTest::newRow("argument") << QStringList { "tonight" } << "tonight";
    }

    void usageErrorNamesTheCulprit()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, culprit);
        const Request request = zrv::cli::parse(QStringList { QStringLiteral("zrv_shutdown") } + arguments);
        QCOMPARE(request.command, Command::UsageError);
        QVERIFY2(request.error.contains(culprit), qPrintable(request.error));
    }

    // A time can come over D-Bus from any program, as long as it likes: the refusal quotes only its start.
    void invalidTimeMessageQuotesAShortPiece()
    {
        // 100000 nines: parsing fails, yet the message stays under 200 characters while still
        // quoting "9999".
        const QString huge(100'000, QLatin1Char('9'));
        QVERIFY(!zrv::cli::parseTimeOfDay(huge));
        const QString message = zrv::cli::invalidTimeMessage(huge);
        QVERIFY2(message.size() < 200, qPrintable(QString::number(message.size())));
        QVERIFY(message.contains(QStringLiteral("9999")));
    }

    void helpListsEveryOptionAndStatus()
    {
        const QString help = zrv::cli::helpText(QStringLiteral("zrv_shutdown"));
        for (const char* option :
            { "--at", "--in", "--cancel", "--status", "--hide", "--dry-run", "--version", "--help" })
            QVERIFY2(help.contains(QLatin1String(option)), option);
        // The exit statuses 0 to 4, each on a line of its own.
        for (int status = 0; status <= 4; ++status)
            QVERIFY2(help.contains(QStringLiteral("\n  %1  ").arg(status)), qPrintable(help));
        // On failure only the first line of help is printed, where the usage line is expected.
        QVERIFY2(help.contains(QLatin1String("zrv_shutdown [")),
            qPrintable(help.section(QLatin1Char('\n'), 0, 0)));
    }

    // The exact text, trailing newline included.
    void version() { QCOMPARE(zrv::cli::versionText(), QStringLiteral("zrv_shutdown 1.52\n")); }
};

// No widgets are used, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
