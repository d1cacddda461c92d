// SPDX-License-Identifier: GPL-3.0-or-later
// The real upgrader in a running program (the stand-in, a copy named zrv_shutdown) offered a good, signed
// update in situations where the file it would replace is not this user's own copy of the running program:
// it refuses, says to update through the package manager or whoever installed it, and leaves the file and
// its folder byte for byte as they were. And an install killed between write and rename leaves nothing
// behind once the program has started again.
//
// Runs as root (as in CI) to set up files of other users; the stand-in then runs as nobody except where
// the row says root. Without root, the rows that need it skip, saying why.
#include "AutoUpgrader.h"
#include "CannedHttpServer.h"
#include "TestKey.h"
#include "UpdateSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using zrv::test::CannedHttpServer;
using zrv::test::CannedReply;
using zrv::test::TestKey;

namespace {

const QString FeedPath = QStringLiteral("/zrv_shutdown/update.php");
const QString FilePath = QStringLiteral("/zrv_shutdown/1.53/zrv_shutdown");
const QString Loader = QStringLiteral("/lib64/ld-linux-x86-64.so.2");
constexpr uid_t Nobody = 65534;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything in a folder that an install could change: names, and each file's owner, mode, size, time of
// change and (for our own folders, not a system one) bytes.
QByteArray snapshot(const QString& folder, bool withBytes = true)
{
    QByteArray result;
    for (const QString& name : QDir(folder).entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = QDir(folder).filePath(name);
        struct stat info
        {
        };
        ::lstat(QFile::encodeName(path).constData(), &info);
        result += name.toUtf8() + ' ' + QByteArray::number(info.st_uid) + ' '
            + QByteArray::number(info.st_mode, 8) + ' '
            + QByteArray::number(static_cast<qint64>(info.st_size)) + ' '
            + QByteArray::number(static_cast<qint64>(info.st_ctim.tv_sec)) + '.'
            + QByteArray::number(static_cast<qint64>(info.st_ctim.tv_nsec));
        if (withBytes && S_ISREG(info.st_mode))
            result += ' ' + QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex();
        result += '\n';
    }
    return result;
}

// The stand-in as "zrv_shutdown" in the given folder, program and folder both mode 0755.
bool placeStandIn(const QString& folder, const QString& program)
{
    return QFile::copy(QStringLiteral(ZRV_STANDIN), program)
        && ::chmod(QFile::encodeName(program).constData(), 0755) == 0
        && ::chmod(QFile::encodeName(folder).constData(), 0755) == 0;
}

bool chownTo(const QString& path, uid_t user)
{
    return ::lchown(QFile::encodeName(path).constData(), user, user) == 0;
}

} // namespace

class InstallRefusalTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void refusedInstalls_data();
    void refusedInstalls();
    void crashDuringInstall();

private:
    void publish(const QByteArray& version, const QByteArray& file);
    // Runs the stand-in (through the loader when asked), as nobody when this test is root and asRoot is not
    // set; returns its exit code, or -1 when it was killed.
    int runStandIn(const QString& program, bool throughLoader, bool asRoot, const QProcessEnvironment& extra,
        QByteArray* errors);

    CannedHttpServer m_server;
    TestKey m_key;
    QTemporaryDir m_top;
    bool m_root = ::geteuid() == 0;
};

void InstallRefusalTest::initTestCase()
{
    if (!zrv::update::CheckEnabled)
        QSKIP("built without the update check (ZRV_UPDATE_CHECK=OFF)");
    QVERIFY(m_top.isValid());
    // nobody must reach the folders below.
    QVERIFY(QFile::setPermissions(m_top.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
            | QFile::ReadGroup | QFile::ExeGroup));
}

void InstallRefusalTest::publish(const QByteArray& version, const QByteArray& file)
{
    QByteArray appcast
        = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
          "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><item>"
          "<title>Version "
        + version + "</title><sparkle:version>" + version + "</sparkle:version><enclosure url=\""
        + m_server.url(FilePath).toEncoded() + "\" length=\"" + QByteArray::number(file.size())
        + "\" sparkle:os=\"" + zrv::update::platformName().toLatin1() + "\" sparkle:edSignature=\""
        + m_key.sign(file).toBase64() + "\" type=\"application/octet-stream\"/></item></channel></rss>";
    m_server.serve(FeedPath, CannedReply::file(appcast));
    m_server.serve(FeedPath + ".sig", CannedReply::file(m_key.sign(appcast)));
    m_server.serve(FilePath, CannedReply::file(file));
}

int InstallRefusalTest::runStandIn(const QString& program, bool throughLoader, bool asRoot,
    const QProcessEnvironment& extra, QByteArray* errors)
{
    QStringList command;
    if (m_root && !asRoot)
        command << QStringLiteral("setpriv") << QStringLiteral("--reuid=65534")
                << QStringLiteral("--regid=65534") << QStringLiteral("--clear-groups");
    if (throughLoader)
        command << Loader;
    command << program << m_server.url(FeedPath).toString() << m_key.publicBase64()
            << m_top.filePath(QStringLiteral("started"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(extra);
    process.setProcessEnvironment(environment);
    process.start(command.takeFirst(), command);
    if (!process.waitForStarted())
        return -2;
    // The server is in this process: let it answer while the stand-in runs.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000)) {
        process.kill();
        process.waitForFinished();
    }
    *errors = process.readAllStandardError();
    return process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode();
}

void InstallRefusalTest::refusedInstalls_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("installed");

    QTest::newRow("its own file, as an ordinary user (installs)") << "own" << true;
    QTest::newRow("started through the loader") << "loader" << false;
    QTest::newRow("symbolic link to another program") << "link" << false;
    QTest::newRow("file owned by someone else") << "other owner" << false;
    QTest::newRow("running as root") << "root" << false;
}

void InstallRefusalTest::refusedInstalls()
{
    QFETCH(QString, situation);
    QFETCH(bool, installed);
    const bool needsRoot = situation == u"other owner" || situation == u"root";
    if (needsRoot && !m_root)
        QSKIP("needs root to make files of another user and to run as root (CI runs the tests as root)");

    QTemporaryDir folderOwner(m_top.filePath(QStringLiteral("XXXXXX")));
    QVERIFY(folderOwner.isValid());
    const QString folder = folderOwner.path();
    const QString program = QDir(folder).filePath(QStringLiteral("zrv_shutdown"));
    QVERIFY(placeStandIn(folder, program));
    const QByteArray newVersion = readFile(QStringLiteral(ZRV_NEW_VERSION));
    QVERIFY(!newVersion.isEmpty());
    publish("1.53", newVersion);

    // The files the update would replace, and the folders it would write to.
    QStringList watched { folder };
    QProcessEnvironment extra;
    if (m_root) {
        QVERIFY(chownTo(folder, Nobody));
        QVERIFY(chownTo(program, situation == u"other owner" || situation == u"root" ? 0 : Nobody));
    }
    if (situation == u"loader") {
        watched << QFileInfo(QFileInfo(Loader).canonicalFilePath()).absolutePath();
    } else if (situation == u"link") {
        QTemporaryDir otherOwner(m_top.filePath(QStringLiteral("XXXXXX")));
        otherOwner.setAutoRemove(false);
        const QString other = QDir(otherOwner.path()).filePath(QStringLiteral("other"));
        const QString link = QDir(otherOwner.path()).filePath(QStringLiteral("zrv_shutdown"));
        QVERIFY(QFile::copy(QStringLiteral(ZRV_NEW_VERSION), other));
        QVERIFY(QFile::link(other, link));
        QCOMPARE(::chmod(QFile::encodeName(otherOwner.path()).constData(), 0755), 0);
        if (m_root)
            QVERIFY(chownTo(otherOwner.path(), Nobody) && chownTo(other, Nobody) && chownTo(link, Nobody));
        extra.insert(QStringLiteral("ZRV_STANDIN_PROGRAM"), link);
        watched << otherOwner.path();
    }
    QByteArrayList before;
    for (const QString& path : watched)
        before << snapshot(path, path == watched.first() || situation != u"loader");
    const QByteArray loaderBytes = readFile(Loader);

    QByteArray errors;
    const int exitCode = runStandIn(program, situation == u"loader", situation == u"root", extra, &errors);

    if (installed) {
        QVERIFY2(exitCode == 0, errors.constData());
        QCOMPARE(readFile(program), newVersion);
        return;
    }
    QVERIFY2(exitCode == 2 && errors.contains("the check ended with NotOwnProgram"), errors.constData());
    const QString message = QString::fromUtf8(errors);
    QVERIFY2(message.contains(QStringLiteral("软件包管理器"))
            && message.contains(QStringLiteral("安装本程序的人")),
        errors.constData());
    QVERIFY2(message.contains(QStringLiteral("程序没有任何改动")), errors.constData());
    for (qsizetype i = 0; i < watched.size(); ++i)
        QCOMPARE(snapshot(watched[i], i == 0 || situation != u"loader"), before[i]);
    QCOMPARE(readFile(Loader), loaderBytes);
    QVERIFY(!QFile::exists(m_top.filePath(QStringLiteral("started"))));
}

void InstallRefusalTest::crashDuringInstall()
{
    QTemporaryDir folderOwner(m_top.filePath(QStringLiteral("XXXXXX")));
    QVERIFY(folderOwner.isValid());
    const QString folder = folderOwner.path();
    const QString program = QDir(folder).filePath(QStringLiteral("zrv_shutdown"));
    QVERIFY(placeStandIn(folder, program));
    if (m_root)
        QVERIFY(chownTo(folder, Nobody) && chownTo(program, Nobody));
    const QByteArray oldProgram = readFile(program);
    publish("1.53", readFile(QStringLiteral(ZRV_NEW_VERSION)));

    QProcessEnvironment crash;
    crash.insert(QStringLiteral("ZRV_STANDIN_KILL_BEFORE_RENAME"), QStringLiteral("1"));
    QByteArray errors;
    QCOMPARE(runStandIn(program, false, false, crash, &errors), -1);
    const QStringList leftovers
        = QDir(folder).entryList({ QStringLiteral(".zrv_shutdown.update-*") }, QDir::Files | QDir::Hidden);
    QCOMPARE(leftovers.size(), 1); // the crash did leave its file: the fixture shows what it should

    // The next start finds nothing newer, and clears up.
    publish("1.52", readFile(QStringLiteral(ZRV_NEW_VERSION)));
    QCOMPARE(runStandIn(program, false, false, {}, &errors), 2);
    QVERIFY2(errors.contains("NoUpdate"), errors.constData());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "zrv_shutdown" });
    QCOMPARE(readFile(program), oldProgram);
}

QTEST_MAIN(InstallRefusalTest)
#include "install_refusal_test.moc"
