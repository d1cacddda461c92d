// SPDX-License-Identifier: GPL-3.0-or-later
// The upgrader against a real HTTP server on 127.0.0.1, with a key pair made for the test: which update
// information leads to the question, what each kind of download does to the program file, what the user
// is told, and a stand-in program that updates itself and starts its new version.
#include "AutoUpgrader.h"
#include "CannedHttpServer.h"
#include "MessageBox.h"
#include "TestKey.h"
#include "UpdateSettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using zrv::test::CannedHttpServer;
using zrv::test::CannedReply;
using zrv::test::TestKey;
using Outcome = TauAutoUpgrader::Outcome;

namespace {

// Runs the update component against a local HTTP server that replays canned replies, with a
// signing key made for the test. init builds a fresh server, key, temporary folder holding an
// executable program file, and an upgrader owned by a widget, and routes every message box request
// and restart into member lists; cleanup tears these down again. Most tests first publish a feed
// and a file through publish, which uses fill to put the real URL, length and signatures into the
// feed. They then run a check and compare the Outcome by name. Afterwards they inspect the
// recorded messages, the paths the server was asked for, the program file's bytes and mode, and
// any recorded restart.
const QString FeedPath = QStringLiteral("/zrv_shutdown/update.php");
// Path served for the download itself; fill puts this path into every enclosure URL, so a test can
// tell from the server's request log whether the file was ever fetched.
const QString FilePath = QStringLiteral("/zrv_shutdown/1.53/zrv_shutdown");
// Contents that init writes into the program file; every case that must not install compares the
// file against these bytes.
const QByteArray OldProgram = QByteArrayLiteral("#!/bin/sh\necho old version 1.52\n");
// Mode set on the program file in init, and checked again after downloads to prove that a
// replacement keeps the permissions.
constexpr mode_t ProgramMode = 0750;

// Written into the rows' appcasts, replaced when the row runs: the file's address, length and signature.
const QByteArray Enclosure = QByteArrayLiteral(
    "<enclosure url=\"%URL%\" length=\"%LENGTH%\" sparkle:os=\"%OS%\" sparkle:edSignature=\"%SIG%\" "
    "type=\"application/octet-stream\"/>");

// Builds one feed item whose version appears in the title, the version tag and the description.
// The default enclosure keeps its placeholders for fill, and the description text is what
// information() expects to see again in the question.
QByteArray item(const QByteArray& version, const QByteArray& enclosure = Enclosure)
{
    return "<item><title>Version " + version + "</title><sparkle:version>" + version
        + "</sparkle:version><description>" + version
        + " 修正了和某些软件冲突导致关机失败的问题。</description>" + enclosure + "</item>";
}

// Wraps the items in an RSS channel. Padding goes after the closing root tag, so it adds bytes
// without adding items.
QByteArray feed(const QByteArray& items, const QByteArray& padding = {})
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>Zorvat定时关机</title>"
        + items + "</channel></rss>" + padding;
}

// A feed that will be exactly size bytes once filled in, made up with a comment after the document.
QByteArray feedOfSize(qsizetype size)
{
    // The marker sits inside an XML comment so the padded feed stays well-formed. fill later swaps
    // the whole marker for 'x' bytes until the feed reaches exactly size bytes.
    return feed(item("1.53"), "<!--%PADTO" + QByteArray::number(size) + "%-->");
}

// Returns an empty array when the file cannot be opened, so a missing program file compares
// unequal to both OldProgram and the new version.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Permission bits of a path, or 0 when stat fails, so a missing file never matches ProgramMode.
mode_t modeOf(const QString& path)
{
    struct stat info
    {
    };
    // Masking with 07777 drops the file-type bits of st_mode and keeps the permission, setuid,
    // setgid and sticky bits, so a regular file with mode 0750 yields exactly 0750.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

QString nameOf(Outcome outcome)
{
    // Turns the enum value into its key name through Qt's meta-object data, so a failed comparison
    // prints names such as NoUpdate rather than bare integers.
    return QString::fromLatin1(QMetaEnum::fromType<Outcome>().valueToKey(static_cast<int>(outcome)));
}

QStringList folderListing(const QString& path)
{
    // Hidden entries are listed too, so any leftover temporary or backup file beside the program,
    // dot-named or not, makes the listing differ from the single program name.
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// Each private slot is a Qt Test case; slots ending in _data supply rows to the slot of the same
// name, and init and cleanup run around every case and every row.
class UpgraderTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void information_data();
    void information();
    void downloads_data();
    void downloads();
    void messagesWhenAskedFor_data();
    void messagesWhenAskedFor();
    void laterMessageTakesTheEarlierBox();
    void questionAndProgressLeaveTheLoopAlone();
    void installsUnaskedWithoutAskUpgrade();
    void withoutUsableKey_data();
    void withoutUsableKey();
    void waitingCheck_data();
    void waitingCheck();
    void autoCheck_data();
    void autoCheck();
    void disabledBuild();
    void restartOnlyWhenAllowed_data();
    void restartOnlyWhenAllowed();
    void destroyedWhileWaiting();
    void endToEnd();

private:
    // Serves the appcast (its placeholders filled in for file), its signature and the file.
    void publish(const QByteArray& appcast, const QByteArray& file, const QString& feedSignature = "good");
    // Fills the placeholders for file and then pads the feed if it asks for it; see the
    // definition.
    QByteArray fill(QByteArray appcast, const QByteArray& file) const;
    QString runCheck();
    // Recorded message requests except those with the given icon, used to separate the question
    // from whatever is reported after it.
    QList<zrv::MessageRequest> boxesBut(QMessageBox::Icon icon) const;
    // Visible message boxes that are children of the owner widget, meaning real boxes on screen
    // rather than requests answered by the handler.
    QList<QMessageBox*> shownBoxes() const;

    // Recreated in init for every case, so served paths and the request log never carry over
    // between rows.
    std::unique_ptr<CannedHttpServer> m_server;
    std::unique_ptr<TestKey> m_key;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QWidget> m_owner;
    // Owned by m_owner through Qt parenting; resetting m_owner deletes it, which is also how
    // destroyedWhileWaiting removes it.
    TauAutoUpgrader* m_upgrader = nullptr;
    QString m_program;
    // New program contents; the 20000 padding bytes make the file long enough that a cut at half
    // its size leaves part of the download still to come and the progress dialog has values
    // between zero and the full length.
    QByteArray m_newProgram;
    QList<zrv::MessageRequest> m_boxes;
    // Answer the handler gives to question boxes; NoButton leaves the question open, so a test can
    // click the real box or leave the check waiting.
    QMessageBox::StandardButton m_answer = QMessageBox::No;
    QList<QStringList> m_restarts; // program, then its arguments
};

void UpgraderTest::init()
{
    // A build without the update check still runs disabledBuild, and every other case is skipped
    // before anything is set up.
    if (!zrv::update::CheckEnabled && QByteArrayView(QTest::currentTestFunction()) != "disabledBuild")
        QSKIP("built without the update check (ZRV_UPDATE_CHECK=OFF)");
    m_server = std::make_unique<CannedHttpServer>();
    m_key = std::make_unique<TestKey>();
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_program = m_folder->filePath(QStringLiteral("zrv_shutdown"));
    QFile program(m_program);
    QVERIFY(program.open(QIODevice::WriteOnly));
    QCOMPARE(program.write(OldProgram), OldProgram.size());
    program.close();
    QCOMPARE(::chmod(QFile::encodeName(m_program).constData(), ProgramMode), 0);
    // Built fresh per case; init runs before each data row, so a row that changes m_newProgram
    // cannot affect the next one.
    m_newProgram = "#!/bin/sh\necho new version 1.53\n" + QByteArray(20000, '#') + '\n';

    m_boxes.clear();
    m_restarts.clear();
    m_answer = QMessageBox::No;
    // Every message request is recorded. Questions get m_answer and every other icon gets Ok, so
    // no test blocks on a dialog unless it sets m_answer to NoButton.
    zrv::MessageBox::setHandler([this](const zrv::MessageRequest& request) {
        m_boxes.append(request);
        return request.icon == QMessageBox::Question ? m_answer : QMessageBox::Ok;
    });

    // Set up as the main window sets it up, but pointed at the test server, key and program file.
    m_owner = std::make_unique<QWidget>();
    // Parented to m_owner, so cleanup's reset of m_owner also destroys the upgrader and any boxes
    // it made as the owner's children.
    m_upgrader = new TauAutoUpgrader(m_owner.get());
    m_upgrader->VersionNumber = QStringLiteral("1.52");
    m_upgrader->VersionControl = TauAutoUpgrader::VersionControl::byNumber;
    m_upgrader->VersionDate = QStringLiteral("07/01/2010");
    m_upgrader->InfoFileURL = m_server->url(FeedPath).toString();
    m_upgrader->setPublicKey(m_key->publicBase64());
    // Downloads replace this file, which lives in the temporary folder, so both the
    // write-permission case and the leftover-file check look at that folder.
    m_upgrader->setProgramPath(m_program);
    zrv::update::InstallRules rules;
    rules.runningExecutable = m_program; // stands for the running program
    m_upgrader->setInstallRules(rules);
    // Restarts are only recorded and reported as successful, so the test process never runs the
    // downloaded script.
    m_upgrader->setRestart([this](const QString& newProgram, const QStringList& arguments) {
        m_restarts.append(QStringList { newProgram } + arguments);
        return true;
    });
}

void UpgraderTest::cleanup()
{
    // The handler captures this; clearing it first keeps later message requests from reaching a
    // finished test.
    zrv::MessageBox::setHandler({});
    // Destroys the upgrader and its boxes before the folder and server they use go away.
    m_owner.reset();
    if (m_folder)
        QFile::setPermissions(m_folder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_folder.reset();
    m_server.reset();
}

// Placeholders are replaced first and the padding is computed afterwards, so the filled-in URL,
// length and signature count toward the target size. The signature is made by m_key over file, and
// the length is file's exact byte count.
QByteArray UpgraderTest::fill(QByteArray appcast, const QByteArray& file) const
{
    appcast.replace("%URL%", m_server->url(FilePath).toEncoded())
        .replace("%LENGTH%", QByteArray::number(file.size()))
        .replace("%OS%", zrv::update::platformName().toLatin1())
        .replace("%SIG%", m_key->sign(file).toBase64());
    // Worked example: feedOfSize(65536) leaves the marker %PADTO65536% (12 bytes). If the filled
    // feed is 812 bytes including the marker, the marker becomes 65536 - 800 = 64736 'x' bytes,
    // and the result is exactly 65536 bytes.
    const qsizetype padding = appcast.indexOf("%PADTO");
    if (padding >= 0) {
        // Searching from padding + 1 skips the marker's own opening percent sign and finds the
        // closing one.
        const qsizetype end = appcast.indexOf('%', padding + 1);
        // The offset of 6 skips the text %PADTO, so only the digits are parsed.
        const qsizetype size = appcast.mid(padding + 6, end - padding - 6).toLongLong();
        const qsizetype markerSize = end + 1 - padding;
        appcast.replace(padding, markerSize, QByteArray(size - (appcast.size() - markerSize), 'x'));
    }
    return appcast;
}

// The file signature inside the feed always comes from m_key; feedSignature only chooses what is
// served as the feed's detached signature.
void UpgraderTest::publish(const QByteArray& appcast, const QByteArray& file, const QString& feedSignature)
{
    const QByteArray filled = fill(appcast, file);
    m_server->serve(FeedPath, CannedReply::file(filled));
    // The good variant serves raw signature bytes, while the base64 variant serves the same
    // signature as base64 text ending in a newline; the information rows expect both to be
    // accepted.
    if (feedSignature == u"good")
        m_server->serve(FeedPath + ".sig", CannedReply::file(m_key->sign(filled)));
    else if (feedSignature == u"base64")
        m_server->serve(FeedPath + ".sig", CannedReply::file(m_key->sign(filled).toBase64() + '\n'));
    else if (feedSignature == u"other key")
        m_server->serve(FeedPath + ".sig", CannedReply::file(TestKey().sign(filled)));
    else if (feedSignature == u"older feed's")
        m_server->serve(FeedPath + ".sig", CannedReply::file(m_key->sign(fill(feed(item("1.51")), file))));
    else
        QCOMPARE(feedSignature, QStringLiteral("missing"));
    // Served last, so a variant that overrides the feed path afterwards still keeps this file
    // path.
    m_server->serve(FilePath, CannedReply::file(file));
}

// How the check ended, by name, or "no end" when it did not end.
QString UpgraderTest::runCheck()
{
    // The spy is attached before the call, so an outcome emitted during CheckUpdate itself is
    // recorded too.
    QSignalSpy finished(m_upgrader, &TauAutoUpgrader::finished);
    m_upgrader->CheckUpdate(false);
    // The emptiness test comes first because the signal may already be in the spy; waiting then
    // would wait for a second emission and time out.
    if (finished.isEmpty() && !finished.wait(20000))
        return QStringLiteral("no end");
    // The first argument of the first emission is the Outcome.
    return nameOf(finished.first().first().value<Outcome>());
}

QList<zrv::MessageRequest> UpgraderTest::boxesBut(QMessageBox::Icon icon) const
{
    QList<zrv::MessageRequest> others;
    for (const zrv::MessageRequest& box : m_boxes) {
        if (box.icon != icon)
            others.append(box);
    }
    return others;
}

QList<QMessageBox*> UpgraderTest::shownBoxes() const
{
    QList<QMessageBox*> shown;
    // findChildren searches recursively, so any box made with the owner as an ancestor counts, but
    // hidden or closed boxes do not.
    for (QMessageBox* box : m_owner->findChildren<QMessageBox*>()) {
        if (box->isVisible())
            shown.append(box);
    }
    return shown;
}

void UpgraderTest::information_data()
{
    QTest::addColumn<QByteArray>("appcast");
    QTest::addColumn<QString>("feedSignature");
    QTest::addColumn<QString>("delivery");
    // Declined is only reachable when a question was shown, which is why information() treats it
    // as the only case with a box.
    QTest::addColumn<Outcome>("outcome"); // Declined: the user was asked, and said no

    // The same enclosure but for another platform, so the only difference from a valid update is
    // the os value.
    const QByteArray windows = QByteArray(Enclosure).replace("%OS%", "windows-x86");
    const QByteArray noLength = QByteArray(Enclosure).replace("length=\"%LENGTH%\" ", "");
    // The URL points to plain http at a host that is not loopback, while the feed's signatures
    // stay valid.
    const QByteArray plainHttp
        = QByteArray(Enclosure).replace("%URL%", "http://update.zorvat.example/zrv_shutdown");

    QTest::newRow("newer version") << feed(item("1.53")) << "good"
                                   << "direct" << Outcome::Declined;
    QTest::newRow("newer version, feed signature in base64") << feed(item("1.53")) << "base64"
                                                             << "direct" << Outcome::Declined;
    // The newest of several items is chosen. Version parts compare as numbers: 1.6 has part 6,
    // which is less than 52, so it ranks below 1.52 and the winner is 1.53.
    QTest::newRow("newer among older") << feed(item("1.50") + item("1.53") + item("1.6")) << "good"
                                       << "direct" << Outcome::Declined;
    QTest::newRow("feed redirected on this machine") << feed(item("1.53")) << "good"
                                                     << "redirected" << Outcome::Declined;
    // Exactly 65536 bytes is still accepted, while the row further down with one byte more is
    // refused, which puts the size limit at 64 KiB inclusive.
    QTest::newRow("feed of 64 KiB") << feedOfSize(64 * 1024) << "good"
                                    << "direct" << Outcome::Declined;
    QTest::newRow("equal version") << feed(item("1.52")) << "good"
                                   << "direct" << Outcome::NoUpdate;
    // A trailing zero part does not make a version newer: 1.52.0 equals 1.52.
    QTest::newRow("equal version with a zero part") << feed(item("1.52.0")) << "good"
                                                    << "direct" << Outcome::NoUpdate;
    QTest::newRow("older version") << feed(item("1.6")) << "good"
                                   << "direct" << Outcome::NoUpdate;
    QTest::newRow("newer for another platform") << feed(item("1.53", windows)) << "good"
                                                << "direct" << Outcome::NoUpdate;
    // A valid, newer item without a length is not offered at all.
    QTest::newRow("newer without length") << feed(item("1.53", noLength)) << "good"
                                          << "direct" << Outcome::NoUpdate;
    QTest::newRow("newer at plain http elsewhere") << feed(item("1.53", plainHttp)) << "good"
                                                   << "direct" << Outcome::NoUpdate;
    QTest::newRow("malformed XML") << feed(item("1.53")).replace("</item>", "</itm>") << "good"
                                   << "direct" << Outcome::NoInformation;
    QTest::newRow("feed signature missing") << feed(item("1.53")) << "missing"
                                            << "direct" << Outcome::NoInformation;
    QTest::newRow("feed signed by another key") << feed(item("1.53")) << "other key"
                                                << "direct" << Outcome::NoInformation;
    // Here the signature is genuine but belongs to another feed, so verification has to be over
    // the bytes actually received.
    QTest::newRow("signature of an older feed") << feed(item("1.53")) << "older feed's"
                                                << "direct" << Outcome::NoInformation;
    QTest::newRow("feed over 64 KiB") << feedOfSize(64 * 1024 + 1) << "good"
                                      << "direct" << Outcome::NoInformation;
    QTest::newRow("feed missing") << feed(item("1.53")) << "good"
                                  << "feed missing" << Outcome::NoInformation;
    QTest::newRow("host unreachable") << feed(item("1.53")) << "good"
                                      << "unreachable" << Outcome::Unreachable;
    // The feed stops after 100 bytes and the connection stays open; only the transfer timeout set
    // in information() ends it.
    QTest::newRow("feed stalls") << feed(item("1.53")) << "good"
                                 << "stalls" << Outcome::Unreachable;
    QTest::newRow("feed drips past its deadline") << feed(item("1.53")) << "good"
                                                  << "drips" << Outcome::Unreachable;
}

void UpgraderTest::information()
{
    QFETCH(QByteArray, appcast);
    QFETCH(QString, feedSignature);
    QFETCH(QString, delivery);
    QFETCH(Outcome, outcome);

    // Publishing first gives every row a valid signature and file; the branches below then replace
    // only the feed's delivery.
    publish(appcast, m_newProgram, feedSignature);
    if (delivery == u"redirected") {
        // The filled feed moves to another path on the same server and the original path only
        // redirects there, while the signature stays at the original path plus .sig.
        m_server->serve(QStringLiteral("/moved.xml"), CannedReply::file(fill(appcast, m_newProgram)));
        m_server->serve(FeedPath, CannedReply::redirect(m_server->url(QStringLiteral("/moved.xml"))));
    } else if (delivery == u"feed missing") {
        m_server->serve(FeedPath, CannedReply::notFound());
    } else if (delivery == u"unreachable") {
        // The URL comes from a helper that gives an address nobody answers on, so the check fails
        // at connecting rather than at the HTTP level.
        m_upgrader->InfoFileURL = zrv::test::unreachableUrl(FeedPath).toString();
    } else if (delivery == u"stalls") {
        m_server->serve(
            FeedPath, CannedReply::file(fill(appcast, m_newProgram)).cutAfter(100, CannedReply::Then::Hang));
        m_upgrader->setTransferTimeout(std::chrono::milliseconds(1000));
    } else if (delivery == u"drips") {
        // A byte every 50 ms never stalls, but the whole never arrives in time.
        m_server->serve(FeedPath,
            CannedReply::file(fill(appcast, m_newProgram)).dripping(10, std::chrono::milliseconds(50)));
        // Each drip arrives well within the stall timeout, so only this overall deadline for the
        // information can end the transfer.
        m_upgrader->setInformationDeadline(std::chrono::milliseconds(500));
    }

    QCOMPARE(runCheck(), nameOf(outcome));
    const bool asked = outcome == Outcome::Declined;
    // Only a declined update shows a box, because the default messages stay silent about every
    // failure and about no update.
    QCOMPARE(m_boxes.size(), asked ? 1 : 0);
    if (asked) {
        const zrv::MessageRequest& question = m_boxes.first();
        QCOMPARE(question.icon, QMessageBox::Question);
        QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
        // The question must name the new version and the current one, and quote the item's
        // description.
        QVERIFY2(question.text.contains(QStringLiteral("发现新版本 1.53（当前版本 1.52）")),
            qPrintable(question.text));
        QVERIFY2(question.text.contains(QStringLiteral("1.53 修正了和某些软件冲突导致关机失败的问题。")),
            qPrintable(question.text));
        // Plain text, so markup in the description would be shown as written rather than
        // interpreted.
        QCOMPARE(question.textFormat, Qt::PlainText);
    }
    // Whatever the information said, the file is never fetched without a yes, and the program
    // stays untouched.
    QVERIFY(!m_server->paths().contains(FilePath));
    QCOMPARE(readFile(m_program), OldProgram);
    QVERIFY(!m_upgrader->isChecking());
}

void UpgraderTest::downloads_data()
{
    QTest::addColumn<QString>("delivery");
    QTest::addColumn<Outcome>("outcome");
    // Rows with an empty told expect no message at all after the question.
    QTest::addColumn<QString>("told"); // part of the one message shown after the question; empty: none

    QTest::newRow("good file") << "good" << Outcome::Restarted << "";
    QTest::newRow("good file behind a redirect") << "redirected" << Outcome::Restarted << "";
    QTest::newRow("a byte flipped") << "flipped byte" << Outcome::BadFile << "大小或签名不对";
    QTest::newRow("signed by another key") << "other key" << Outcome::BadFile << "大小或签名不对";
    QTest::newRow("shorter than its length") << "shorter" << Outcome::BadFile << "大小或签名不对";
    QTest::newRow("longer than its length") << "longer" << Outcome::BadFile << "比更新信息所说的大";
    QTest::newRow("longer, stopped at the first byte too many")
        << "longer, then hangs" << Outcome::BadFile << "比更新信息所说的大";
    QTest::newRow("server closes mid-way") << "closes" << Outcome::ConnectionLost << "连接中断";
    QTest::newRow("server stalls mid-way") << "stalls" << Outcome::ConnectionLost << "连接中断";
    // A 404 and a 500 both end as FileMissing, and the message carries the HTTP status code.
    QTest::newRow("file not found") << "404" << Outcome::FileMissing << "找不到新版本的文件（HTTP 404）";
    QTest::newRow("server error") << "500" << Outcome::FileMissing << "（HTTP 500）";
    QTest::newRow("server drips below the minimum rate") << "drips" << Outcome::TimedOut << "超时";
    QTest::newRow("redirected to plain http off loopback") << "off loopback" << Outcome::Refused << "不安全";
    QTest::newRow("redirected to file:") << "to file" << Outcome::Refused << "不安全";
    QTest::newRow("user cancels") << "cancel" << Outcome::Cancelled << "";
    QTest::newRow("folder not writable") << "read-only folder" << Outcome::NotWritable << "软件包管理器";
}

void UpgraderTest::downloads()
{
    QFETCH(QString, delivery);
    QFETCH(Outcome, outcome);
    QFETCH(QString, told);

    // The feed and file are published normally first; each branch then changes only the reply for
    // the file, except the other key variant, which replaces the feed.
    publish(feed(item("1.53")), m_newProgram);
    CannedReply file = CannedReply::file(m_newProgram);
    if (delivery == u"redirected") {
        m_server->serve(QStringLiteral("/mirror/zrv_shutdown"), file);
        file = CannedReply::redirect(m_server->url(QStringLiteral("/mirror/zrv_shutdown")));
    } else if (delivery == u"flipped byte") {
        QByteArray flipped = m_newProgram;
        // XOR with 0x04 changes one bit of the middle byte, so the length still matches and only
        // the signature can reject the file.
        flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x04);
        file = CannedReply::file(flipped);
    } else if (delivery == u"other key") {
        // The information is signed by our key, the file by another.
        QByteArray appcast = fill(feed(item("1.53")), m_newProgram);
        // The file's signature inside the feed is swapped for one made by another key, and the
        // feed is then signed again with our key, so the feed verifies and only the file's check
        // fails.
        appcast.replace(m_key->sign(m_newProgram).toBase64(), TestKey().sign(m_newProgram).toBase64());
        m_server->serve(FeedPath, CannedReply::file(appcast));
        m_server->serve(FeedPath + ".sig", CannedReply::file(m_key->sign(appcast)));
    } else if (delivery == u"shorter") {
        // One byte short of the stated length, which is reported with the same text as a bad
        // signature.
        file = CannedReply::file(m_newProgram.chopped(1));
    } else if (delivery == u"longer") {
        // One byte over the stated length gets its own message saying the file is larger than the
        // information said.
        file = CannedReply::file(m_newProgram + '\n');
    } else if (delivery == u"longer, then hangs") {
        // Exactly one byte more than the stated length is sent before the connection hangs. With a
        // 3 s stall timeout, BadFile rather than ConnectionLost shows that the download stops at
        // that excess byte instead of waiting for the stall.
        file = CannedReply::file(m_newProgram + QByteArray(4096, '\n'))
                   .cutAfter(m_newProgram.size() + 1, CannedReply::Then::Hang);
        m_upgrader->setTransferTimeout(std::chrono::milliseconds(3000));
    } else if (delivery == u"closes") {
        // Half of the file arrives, then the server closes the connection.
        file = file.cutAfter(m_newProgram.size() / 2, CannedReply::Then::Close);
    } else if (delivery == u"stalls" || delivery == u"cancel") {
        // The stall and cancel rows share this cut: half the file, then a connection that stays
        // open. Only the stall row shortens the timeout, so in the cancel row only the click ends
        // it.
        file = file.cutAfter(m_newProgram.size() / 2, CannedReply::Then::Hang);
        if (delivery == u"stalls")
            m_upgrader->setTransferTimeout(std::chrono::milliseconds(1000));
    } else if (delivery == u"drips") {
        // Fast enough for the stall timeout, far too slow for the minimum rate.
        file = file.dripping(100, std::chrono::milliseconds(50));
        // The minimum rate is 4096 bytes per 300 ms window, far above what the drip delivers.
        m_upgrader->setMinimumRate(4096, std::chrono::milliseconds(300));
    } else if (delivery == u"to file") {
        // A redirect to a local file is refused as unsafe.
        file = CannedReply::redirect(QUrl(QStringLiteral("file:///etc/passwd")));
    } else if (delivery == u"500") {
        file = CannedReply::http(500, "Content-Type: text/html\r\n", "<p>Internal Server Error</p>");
    } else if (delivery == u"404") {
        file = CannedReply::notFound();
    } else if (delivery == u"off loopback") {
        // Plain http to a host that is not loopback. The reserved name never resolves, so were the
        // redirect followed the download would fail as a lost connection, not as a refusal.
        QUrl offLoopback = m_server->url(QStringLiteral("/mirror/zrv_shutdown"));
        offLoopback.setHost(QStringLiteral("mirror.zorvat.example"));
        m_server->serve(QStringLiteral("/mirror/zrv_shutdown"), file);
        file = CannedReply::redirect(offLoopback);
    } else if (delivery == u"read-only folder") {
        // Removing write permission from the folder, not from the file, is what must make the
        // install fail as not writable.
        QVERIFY(QFile::setPermissions(m_folder->path(), QFile::ReadOwner | QFile::ExeOwner));
        // access reports whether this process may actually write; for root the permission bits do
        // not bind, so the row would not test anything.
        if (::access(QFile::encodeName(m_folder->path()).constData(), W_OK) == 0)
            QSKIP("folder permissions do not bind this user (root): run through run_unprivileged.sh");
    } else {
        QCOMPARE(delivery, QStringLiteral("good"));
    }
    m_server->serve(FilePath, file);
    // Yes to the question, so every row reaches the download.
    m_answer = QMessageBox::Yes;

    QSignalSpy finished(m_upgrader, &TauAutoUpgrader::finished);
    m_upgrader->CheckUpdate(false);
    if (delivery == u"cancel") {
        // Waits until the progress dialog exists and has at least the half that the server sends
        // before hanging.
        QTRY_VERIFY(
            m_upgrader->progressDialog() && m_upgrader->progressDialog()->value() >= m_newProgram.size() / 2);
        // The dialog's maximum is the file's length in bytes, here the length from the feed.
        QCOMPARE(m_upgrader->progressDialog()->maximum(), static_cast<int>(m_newProgram.size()));
        // The dialog's only push button is taken to be its cancel button, and its label is checked
        // before clicking.
        auto* cancel = m_upgrader->progressDialog()->findChild<QPushButton*>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("取消"));
        cancel->click();
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(finished.first().first().value<Outcome>(), outcome);

    // The question always comes first, and at most one further message follows.
    QCOMPARE(m_boxes.first().icon, QMessageBox::Question);
    const QList<zrv::MessageRequest> messages = boxesBut(QMessageBox::Question);
    QCOMPARE(messages.size(), told.isEmpty() ? 0 : 1);
    if (!told.isEmpty())
        QVERIFY2(messages.first().text.contains(told), qPrintable(messages.first().text));
    QVERIFY(m_server->paths().contains(FilePath));
    // The progress dialog is gone after every outcome.
    QVERIFY(!m_upgrader->progressDialog());

    const bool installed = outcome == Outcome::Restarted;
    // Only a Restarted outcome may change the program; every failure leaves the old bytes and the
    // original mode.
    QCOMPARE(readFile(m_program), installed ? m_newProgram : OldProgram);
    QCOMPARE(modeOf(m_program), ProgramMode);
    // No partial, temporary or backup file may remain beside the program, for success or failure.
    QCOMPARE(folderListing(m_folder->path()), QStringList { "zrv_shutdown" });
    QCOMPARE(m_restarts.size(), installed ? 1 : 0);
    if (installed)
        QCOMPARE(m_restarts.first(),
            QStringList { QFileInfo(m_program).canonicalFilePath() } + QCoreApplication::arguments().mid(1));
}

void UpgraderTest::messagesWhenAskedFor_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("told");

    QTest::newRow("host unreachable") << "unreachable" << Outcome::Unreachable << "无法连接到更新服务器";
    QTest::newRow("no information") << "feed missing" << Outcome::NoInformation << "没有可用的更新信息";
    QTest::newRow("no newer version") << "equal" << Outcome::NoUpdate << "当前版本 1.52 已是最新版本";
}

// The silence about these is the default's; the component can be told to speak.
void UpgraderTest::messagesWhenAskedFor()
{
    QFETCH(QString, situation);
    QFETCH(Outcome, outcome);
    QFETCH(QString, told);

    // Every message flag is set, so failures and no update are reported too. None of these rows
    // reaches a question.
    m_upgrader->ShowMessages = TauAutoUpgrader::mAskUpgrade | TauAutoUpgrader::mConnLost
        | TauAutoUpgrader::mHostUnreachable | TauAutoUpgrader::mLostFile | TauAutoUpgrader::mNoInfoFile
        | TauAutoUpgrader::mNoUpdateAvailable;
    publish(feed(item(situation == u"equal" ? "1.52" : "1.53")), m_newProgram);
    if (situation == u"unreachable")
        m_upgrader->InfoFileURL = zrv::test::unreachableUrl(FeedPath).toString();
    else if (situation == u"feed missing")
        m_server->serve(FeedPath, CannedReply::notFound());

    QCOMPARE(runCheck(), nameOf(outcome));
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().icon, QMessageBox::Information);
    QVERIFY2(m_boxes.first().text.contains(told), qPrintable(m_boxes.first().text));
}

// A check whose message nobody has read yet, then another: one box, with the later news.
void UpgraderTest::laterMessageTakesTheEarlierBox()
{
    // NoButton from the handler leaves each box open, so the second check finds the first box
    // still unread.
    zrv::MessageBox::setHandler([this](const zrv::MessageRequest& request) {
        m_boxes.append(request);
        return QMessageBox::NoButton;
    });
    m_upgrader->ShowMessages = TauAutoUpgrader::mHostUnreachable | TauAutoUpgrader::mNoUpdateAvailable;
    const QString reachable = m_upgrader->InfoFileURL;
    m_upgrader->InfoFileURL = zrv::test::unreachableUrl(FeedPath).toString();
    QCOMPARE(runCheck(), nameOf(Outcome::Unreachable));
    m_upgrader->InfoFileURL = reachable;
    publish(feed(item("1.52")), m_newProgram);
    // Two requests were made, but only one box may be on screen, and it must carry the later
    // outcome.
    QCOMPARE(runCheck(), nameOf(Outcome::NoUpdate));

    QCOMPARE(m_boxes.size(), 2);
    const QList<QMessageBox*> shown = shownBoxes();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(
        shown.first()->text().contains(QStringLiteral("已是最新版本")), qPrintable(shown.first()->text()));
}

// The question and the download's progress are up while the event loop goes on as before, no loop inside
// it and nothing modal; the user's click on the real "立即更新" starts the download, and "取消" ends it.
void UpgraderTest::questionAndProgressLeaveTheLoopAlone()
{
    publish(feed(item("1.53")), m_newProgram);
    m_server->serve(
        FilePath, CannedReply::file(m_newProgram).cutAfter(m_newProgram.size() / 2, CannedReply::Then::Hang));
    // NoButton leaves the question open, so the test clicks the real box.
    m_answer = QMessageBox::NoButton;
    // Sampled every 5 ms; a nested event loop started inside the upgrader would raise the level
    // above this base, and a modal dialog would show up as the active modal widget.
    const int baseLoopLevel = QThread::currentThread()->loopLevel();
    int deepestLoop = baseLoopLevel;
    int modalSeen = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        deepestLoop = std::max(deepestLoop, QThread::currentThread()->loopLevel());
        modalSeen += QApplication::activeModalWidget() ? 1 : 0;
    });
    watch.start(5);
    QSignalSpy finished(m_upgrader, &TauAutoUpgrader::finished);
    m_upgrader->CheckUpdate(false);

    QTRY_COMPARE(shownBoxes().size(), 1);
    // The visible box is the upgrader's own question, so the click goes through its real button.
    QMessageBox* question = shownBoxes().constFirst();
    QVERIFY(!question->isModal());
    QCOMPARE(question->button(QMessageBox::Yes)->text(), QStringLiteral("立即更新"));
    question->button(QMessageBox::Yes)->click();
    // The download is running once the dialog shows some progress; the hanging server keeps it
    // from finishing.
    QTRY_VERIFY(m_upgrader->progressDialog() && m_upgrader->progressDialog()->value() > 0);
    QVERIFY(!m_upgrader->progressDialog()->isModal());
    m_upgrader->progressDialog()->findChild<QPushButton*>()->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(finished.first().first().value<Outcome>(), Outcome::Cancelled);
    QCOMPARE(readFile(m_program), OldProgram);
    // No sample during the whole exchange saw a deeper loop or a modal widget.
    QCOMPARE(deepestLoop, baseLoopLevel);
    QCOMPARE(modalSeen, 0);
}

void UpgraderTest::installsUnaskedWithoutAskUpgrade()
{
    // Without mAskUpgrade, the update is installed without a question, and no message box is
    // requested on success.
    m_upgrader->ShowMessages = TauAutoUpgrader::mConnLost | TauAutoUpgrader::mLostFile;
    publish(feed(item("1.53")), m_newProgram);

    QCOMPARE(runCheck(), nameOf(Outcome::Restarted));
    QCOMPARE(m_boxes.size(), 0);
    QCOMPARE(readFile(m_program), m_newProgram);
    QCOMPARE(m_restarts.size(), 1);
}

void UpgraderTest::withoutUsableKey_data()
{
    QTest::addColumn<QString>("key");

    QTest::newRow("no key") << "";
    // Valid base64 that decodes to 31 bytes.
    QTest::newRow("key too short") << QString::fromLatin1(QByteArray(31, 'k').toBase64());
    QTest::newRow("key not base64") << QStringLiteral("not a key at all");
}

// Without a key nothing can be trusted: the update site is not even asked.
void UpgraderTest::withoutUsableKey()
{
    QFETCH(QString, key);

    publish(feed(item("1.53")), m_newProgram);
    m_upgrader->setPublicKey(key);
    // NoKey is reported before any request, so the server's log stays empty and no box is
    // requested.
    QCOMPARE(runCheck(), nameOf(Outcome::NoKey));
    QCOMPARE(m_server->paths(), QStringList {});
    QCOMPARE(m_boxes.size(), 0);
    QCOMPARE(readFile(m_program), OldProgram);
}

void UpgraderTest::waitingCheck_data()
{
    QTest::addColumn<bool>("wait");
    QTest::addColumn<QByteArray>("version");

    QTest::newRow("at once") << false << QByteArray("1.52");
    QTest::newRow("waiting, nothing newer") << true << QByteArray("1.52");
    QTest::newRow("waiting, newer version offered") << true << QByteArray("1.53");
}

// CheckUpdate(false) returns before the update site has been asked; CheckUpdate(true) once the
// information has been judged.
void UpgraderTest::waitingCheck()
{
    QFETCH(bool, wait);
    QFETCH(QByteArray, version);

    // The published version decides whether the check stops at an open question (1.53) or ends
    // with NoUpdate (1.52).
    publish(feed(item(version)), m_newProgram);
    m_answer = QMessageBox::NoButton; // the question stays open
    QSignalSpy finished(m_upgrader, &TauAutoUpgrader::finished);
    m_upgrader->CheckUpdate(wait);

    if (!wait) {
        // CheckUpdate(false) has returned with no request made yet, and the check is still
        // running; the wait then only lets it finish before cleanup.
        QCOMPARE(m_server->paths(), QStringList {});
        QVERIFY(m_upgrader->isChecking());
        QVERIFY(finished.wait(20000));
        return;
    }
    const bool asked = version == "1.53";
    // A waiting call returns only after both the feed and then its signature have been fetched, in
    // that order.
    QCOMPARE(m_server->paths(), (QStringList { FeedPath, FeedPath + ".sig" }));
    QCOMPARE(m_boxes.size(), asked ? 1 : 0);
    // An open question keeps the check running, so finished has not been emitted; with nothing
    // newer it has ended already.
    QCOMPARE(finished.size(), asked ? 0 : 1);
    QCOMPARE(m_upgrader->isChecking(), asked);
}

void UpgraderTest::autoCheck_data()
{
    QTest::addColumn<bool>("autoCheck");

    QTest::newRow("on") << true;
    QTest::newRow("off, the main window's setting") << false;
}

void UpgraderTest::autoCheck()
{
    QFETCH(bool, autoCheck);

    publish(feed(item("1.52")), m_newProgram);
    // A second upgrader, parented to the same owner, so cleanup removes it along with the one from
    // init.
    auto* upgrader = new TauAutoUpgrader(m_owner.get());
    upgrader->VersionNumber = QStringLiteral("1.52");
    upgrader->InfoFileURL = m_server->url(FeedPath).toString();
    upgrader->setPublicKey(m_key->publicBase64());
    upgrader->AutoCheck = autoCheck;
    // A short delay so the automatic check starts well within the 20000 ms wait below.
    upgrader->AutoCheckDelay = 50;
    QSignalSpy finished(upgrader, &TauAutoUpgrader::finished);

    if (autoCheck) {
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().value<Outcome>(), Outcome::NoUpdate);
        QCOMPARE(m_server->paths(), (QStringList { FeedPath, FeedPath + ".sig" }));
    } else {
        // With AutoCheck off, nothing finishes within 500 ms and the server is never asked.
        QVERIFY(!finished.wait(500));
        QCOMPARE(m_server->paths(), QStringList {});
    }
}

void UpgraderTest::disabledBuild()
{
    // init lets only this case through in a build without the check, and the case is skipped in a
    // normal build.
    if (zrv::update::CheckEnabled)
        QSKIP("built with the update check (ZRV_UPDATE_CHECK=ON)");
    publish(feed(item("1.53")), m_newProgram);
    QCOMPARE(runCheck(), nameOf(Outcome::Disabled));
    // A disabled build reports Disabled and makes no request.
    QCOMPARE(m_server->paths(), QStringList {});
}

void UpgraderTest::restartOnlyWhenAllowed_data()
{
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<Outcome>("outcome");

    QTest::newRow("idle: restarts") << true << Outcome::Restarted;
    QTest::newRow("countdown armed: waits for the next start") << false << Outcome::InstalledForNextStart;
}

// The window allows a restart only while no countdown is armed; an update accepted while one is armed is
// installed all the same, and the countdown goes on.
void UpgraderTest::restartOnlyWhenAllowed()
{
    QFETCH(bool, allowed);
    QFETCH(Outcome, outcome);

    publish(feed(item("1.53")), m_newProgram);
    m_answer = QMessageBox::Yes;
    int asked = 0;
    // The callback counts its calls and the test expects exactly one per check; the captured
    // references live for the whole case because runCheck returns only after the check has ended.
    m_upgrader->setRestartAllowed([&asked, allowed] {
        ++asked;
        return allowed;
    });

    QCOMPARE(runCheck(), nameOf(outcome));
    QCOMPARE(asked, 1);
    // The file is replaced whether or not a restart is allowed.
    QCOMPARE(readFile(m_program), m_newProgram);
    QCOMPARE(m_restarts.size(), allowed ? 1 : 0);
    const QList<zrv::MessageRequest> messages = boxesBut(QMessageBox::Question);
    if (allowed) {
        QCOMPARE(messages.size(), 0);
    } else {
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().icon, QMessageBox::Information);
        // Without a restart, one information message says the new version takes effect at the next
        // start.
        QCOMPARE(messages.first().text, QStringLiteral("新版本已安装，将在下次启动时生效。"));
    }
}

// The owner may go while CheckUpdate(true) waits: the wait ends, and nothing of the upgrader is touched
// afterwards (the asan preset catches a write into it).
void UpgraderTest::destroyedWhileWaiting()
{
    // The feed never answers, so CheckUpdate(true) would wait with no end.
    m_server->serve(FeedPath, CannedReply::hang());
    const QPointer<TauAutoUpgrader> upgrader(m_upgrader);
    // The upgrader is the timer's context, so the timer fires only while it exists; resetting the
    // owner after 100 ms deletes the upgrader as its child.
    QTimer::singleShot(100, m_upgrader, [this] { m_owner.reset(); });
    m_upgrader->CheckUpdate(true);
    // CheckUpdate(true) has returned after its upgrader was destroyed, and the QPointer reports it
    // gone.
    QVERIFY(!upgrader);
    QVERIFY(!m_owner);
}

// A program in a folder of its own finds the new version on the server, replaces itself, starts the new
// version with its own arguments and ends, although its window refuses to close.
void UpgraderTest::endToEnd()
{
    // ZRV_NEW_VERSION and ZRV_STANDIN are file paths given by the build; the first is what the
    // server offers as 1.53, the second is copied over the program file.
    const QByteArray newVersion = readFile(QStringLiteral(ZRV_NEW_VERSION));
    QVERIFY(!newVersion.isEmpty());
    QFile::remove(m_program);
    QVERIFY(QFile::copy(QStringLiteral(ZRV_STANDIN), m_program));
    QCOMPARE(::chmod(QFile::encodeName(m_program).constData(), ProgramMode), 0);
    publish(feed(item("1.53")), newVersion);
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString marker = elsewhere.filePath(QStringLiteral("started"));

    QProcess old;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child's window exist without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    old.setProcessEnvironment(environment);
    // The child gets the feed URL, the public key and the marker path as its arguments, and these
    // are what the restarted version must receive again.
    const QStringList arguments { m_server->url(FeedPath).toString(), m_key->publicBase64(), marker };
    old.start(m_program, arguments);
    QVERIFY2(old.waitForStarted(), qPrintable(old.errorString()));
    // The old process must end by itself and with exit code 0.
    QTRY_COMPARE_WITH_TIMEOUT(old.state(), QProcess::NotRunning, 30000);
    QVERIFY2(old.exitStatus() == QProcess::NormalExit && old.exitCode() == 0,
        old.readAllStandardError().constData());

    // The marker is written by the restarted version; it may appear after the old process has
    // already ended.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
    const QList<QByteArray> lines = readFile(marker).split('\n');
    QCOMPARE(QString::fromLocal8Bit(lines.value(0)), QFileInfo(m_program).canonicalFilePath());
    QCOMPARE((QStringList { QString::fromLocal8Bit(lines.value(1)), QString::fromLocal8Bit(lines.value(2)),
                 QString::fromLocal8Bit(lines.value(3)) }),
        arguments);
    QCOMPARE(readFile(m_program), newVersion);
    QCOMPARE(modeOf(m_program), ProgramMode);
    QCOMPARE(folderListing(m_folder->path()), QStringList { "zrv_shutdown" });
    // The child asked for the feed, its signature and the file, each once and in that order.
    QCOMPARE(m_server->paths(), (QStringList { FeedPath, FeedPath + ".sig", FilePath }));
}

QTEST_MAIN(UpgraderTest)
#include "upgrader_test.moc"
