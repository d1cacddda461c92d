// SPDX-License-Identifier: GPL-3.0-or-later
// The update check's parts without a window: version numbers, the appcast, signatures and
// the replacement of the program file.
#include "Appcast.h"
#include "Fetch.h"
#include "Installer.h"
#include "Signature.h"
#include "TestKey.h"
#include "Version.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zrv::update;
using zrv::test::TestKey;

namespace {

// Every test feed is parsed for this platform, so an enclosure whose sparkle:os names any other
// platform is expected to be passed over.
const QString Platform = QStringLiteral("linux-x86_64");
// Base64 of SignatureBytes copies of 'S': the right length and alphabet for the appcast to accept
// it. No key ever checks it against a file here.
const QByteArray GoodSignature = QByteArray(SignatureBytes, 'S').toBase64();

// An enclosure for Platform with every attribute an update needs, each replaceable.
QByteArray enclosure(const QByteArray& replaced = {}, const QByteArray& value = {})
{
    // An ordered list, so the attributes always come out in this order. The one whose name equals
    // replaced is left out when value is null, or written with value in its place.
    QList<std::pair<QByteArray, QByteArray>> attributes {
        { "url", "https://update.zorvat.example/zrv_shutdown/1.53/zrv_shutdown" },
        { "length", "4096" },
        { "sparkle:os", Platform.toLatin1() },
        { "sparkle:edSignature", GoodSignature },
    };
    QByteArray text = "<enclosure";
    // Example: enclosure("length", "0") writes url, length="0", sparkle:os and the signature.
    // enclosure("length") writes no length at all, because the defaulted value is a null
    // QByteArray.
    for (const auto& [name, given] : attributes) {
        if (name != replaced)
            text += ' ' + name + "=\"" + given + '"';
        else if (!value.isNull())
            text += ' ' + name + "=\"" + value + '"';
    }
    return text + "/>";
}

// Title, sparkle:version and description all carry the same version. By default one enclosure for
// Platform follows them, with every attribute present.
QByteArray item(const QByteArray& version, const QByteArray& enclosures = enclosure())
{
    return "<item><title>Version " + version + "</title><sparkle:version>" + version
        + "</sparkle:version><description>New in " + version + "</description>" + enclosures + "</item>";
}

// Wraps the items in an RSS 2.0 channel that binds the sparkle prefix. Rows that need the prefix
// bound elsewhere, or not at all, write their XML by hand.
QByteArray feed(const QByteArray& items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>Zorvat</title>"
        + items + "</channel></rss>";
}

// Gives an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only if opening, writing every byte and setting the permissions all succeed. Permissions
// are set after the write, so a read-only mode still lets the bytes in.
bool writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
        && file.setPermissions(permissions);
}

// Rules under which the file at path stands for the running program.
zrv::update::InstallRules ownProgram(const QString& path)
{
    // Only runningExecutable is set; every other rule keeps its default.
    zrv::update::InstallRules rules;
    rules.runningExecutable = path;
    return rules;
}

} // namespace

// Each _data slot fills the table for the slot of the same name, and QTest runs that slot once for
// each row.
class UpdateTest : public QObject
{
    Q_OBJECT
private slots:
    void versions_data();
    void versions();
    void appcastItems_data();
    void appcastItems();
    void appcastItemFields();
    void newestUpdate_data();
    void newestUpdate();
    void signatures_data();
    void signatures();
    void signatureEncodings_data();
    void signatureEncodings();
    void signatureMadeByOpenssl();
    void replaceProgram_data();
    void replaceProgram();
    void replaceProgramFollowsLinks();
    void replaceProgramRefused_data();
    void replaceProgramRefused();
    void staleUpdateFiles();
};

void UpdateTest::versions_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    // The tests expect "unusable" when compareVersions gives no ordering, that is, when either
    // side is not a version number.
    QTest::addColumn<QString>("order"); // "<", "=", ">", or "unusable"

    // Parts compare as numbers, not text: 52 > 0 in the third part, since a missing part counts as
    // zero.
    QTest::newRow("1.52 below 1.52.1") << "1.52"
                                       << "1.52.1"
                                       << "<";
    // Second parts 6 < 52, so 1.6 is lower, although "6" sorts after "52" as text.
    QTest::newRow("1.6 below 1.52") << "1.6"
                                    << "1.52"
                                    << "<";
    QTest::newRow("same number") << "1.52"
                                 << "1.52"
                                 << "=";
    QTest::newRow("missing part counts as zero") << "1.52.0"
                                                 << "1.52"
                                                 << "=";
    QTest::newRow("leading zeros do not count") << "1.052"
                                                << "1.52"
                                                << "=";
    QTest::newRow("first part decides") << "2"
                                        << "1.99.99"
                                        << ">";
    // Both parts are 20 or more digits, past what a 64-bit integer holds, so the comparison cannot
    // rest on converting parts. 21 digits beat 20 digits.
    QTest::newRow("parts longer than any integer") << "1.100000000000000000000"
                                                   << "1.99999999999999999999"
                                                   << ">";
    // From here on each row has at least one side that is not a plain dotted run of ASCII digits,
    // and both directions must give no ordering.
    QTest::newRow("empty") << ""
                           << "1.52"
                           << "unusable";
    QTest::newRow("trailing dot") << "1."
                                  << "1.52"
                                  << "unusable";
    QTest::newRow("leading dot") << ".1"
                                 << "1.52"
                                 << "unusable";
    QTest::newRow("empty part") << "1..2"
                                << "1.52"
                                << "unusable";
    QTest::newRow("letter prefix") << "v1.53"
                                   << "1.52"
                                   << "unusable";
    QTest::newRow("pre-release suffix") << "1.52"
                                        << "1.53-beta"
                                        << "unusable";
    QTest::newRow("surrounding space") << " 1.53"
                                       << "1.52"
                                       << "unusable";
    QTest::newRow("comma") << "1,53"
                           << "1.52"
                           << "unusable";
    // These are digits in Unicode, yet the row expects them refused: only ASCII digits count.
    QTest::newRow("full-width digits") << QStringLiteral("１.５３") << "1.52"
                                       << "unusable";
    QTest::newRow("sign") << "+1.53"
                          << "1.52"
                          << "unusable";
}

void UpdateTest::versions()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(QString, order);

    // Maps the optional ordering to the column's vocabulary: no value gives "unusable", otherwise
    // the sign of the result gives "<", ">" or "=".
    const auto describe = [](std::optional<std::strong_ordering> result) -> QString {
        if (!result)
            return QStringLiteral("unusable");
        return *result < 0 ? QStringLiteral("<") : *result > 0 ? QStringLiteral(">") : QStringLiteral("=");
    };
    QCOMPARE(describe(compareVersions(left, right)), order);
    // The other way round gives the mirror image.
    const QString mirrored = order == u"<" ? QStringLiteral(">")
        : order == u">"                    ? QStringLiteral("<")
                                           : order;
    // Swapping the sides must reverse "<" and ">". "=" and "unusable" stay as they are.
    QCOMPARE(describe(compareVersions(right, left)), mirrored);
    // isVersionNumber must agree with the comparison: both sides are accepted exactly when the row
    // is not "unusable".
    QCOMPARE(isVersionNumber(left) && isVersionNumber(right), order != u"unusable");
}

void UpdateTest::appcastItems_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("wellFormed");
    QTest::addColumn<QStringList>("versions");

    // Identical to the default enclosure except for sparkle:os, so an item carrying only this one
    // has nothing for Platform.
    const QByteArray other = enclosure("sparkle:os", "windows-x64");
    QTest::newRow("one item for us") << feed(item("1.53")) << true << QStringList { "1.53" };
    QTest::newRow("two items") << feed(item("1.53") + item("1.54")) << true << QStringList { "1.53", "1.54" };
    // A channel with no items is still well formed. The optional holds an empty list rather than
    // nothing.
    QTest::newRow("empty channel") << feed({}) << true << QStringList {};
    // The value closes the quote itself, so the enclosure gets sparkle:os for Platform followed by
    // a separate sparkle:version="1.60" attribute. The item has no sparkle:version element.
    QTest::newRow("version on the enclosure") << feed(
        "<item>" + enclosure("sparkle:os", Platform.toLatin1() + "\" sparkle:version=\"1.60") + "</item>")
                                              << true << QStringList { "1.60" };
    // Rows from here to "sparkle prefix bound elsewhere" keep the feed well formed. Each flaw in a
    // single item or enclosure must drop only that item.
    QTest::newRow("item for another platform") << feed(item("1.53", other)) << true << QStringList {};
    QTest::newRow("item without sparkle:os")
        << feed(item("1.53", enclosure("sparkle:os"))) << true << QStringList {};
    QTest::newRow("our enclosure among others")
        << feed(item("1.53", other + enclosure())) << true << QStringList { "1.53" };
    QTest::newRow("missing length") << feed(item("1.53", enclosure("length"))) << true << QStringList {};
    QTest::newRow("length zero") << feed(item("1.53", enclosure("length", "0"))) << true << QStringList {};
    QTest::newRow("length with a unit")
        << feed(item("1.53", enclosure("length", "4kB"))) << true << QStringList {};
    QTest::newRow("negative length") << feed(item("1.53", enclosure("length", "-4096"))) << true
                                     << QStringList {};
    // 67108864 = 64 × 1024 × 1024 is the largest accepted length. One byte more, in the next row,
    // drops the item.
    QTest::newRow("length at the cap")
        << feed(item("1.53", enclosure("length", "67108864"))) << true << QStringList { "1.53" };
    QTest::newRow("length over the cap")
        << feed(item("1.53", enclosure("length", "67108865"))) << true << QStringList {};
    QTest::newRow("missing url") << feed(item("1.53", enclosure("url"))) << true << QStringList {};
    QTest::newRow("relative url") << feed(item("1.53", enclosure("url", "zrv_shutdown"))) << true
                                  << QStringList {};
    QTest::newRow("missing file signature")
        << feed(item("1.53", enclosure("sparkle:edSignature"))) << true << QStringList {};
    QTest::newRow("file signature not base64")
        << feed(item("1.53", enclosure("sparkle:edSignature", "not*base64!"))) << true << QStringList {};
    // Valid base64, but 32 bytes decode to fewer than SignatureBytes, so the decoded length is
    // checked too.
    QTest::newRow("file signature too short")
        << feed(item("1.53", enclosure("sparkle:edSignature", QByteArray(32, 'S').toBase64()))) << true
        << QStringList {};
    QTest::newRow("unusable version") << feed(item("1.53b")) << true << QStringList {};
    QTest::newRow("missing version") << feed("<item><description>x</description>" + enclosure() + "</item>")
                                     << true << QStringList {};
    // The sparkle prefix is bound to a different namespace, so sparkle:version and sparkle:os are
    // not the ones looked for. The document is well formed but yields no items.
    QTest::newRow("sparkle prefix bound elsewhere") << QByteArray(
        "<rss version=\"2.0\" xmlns:sparkle=\"urn:other\"><channel>" + item("1.53") + "</channel></rss>")
                                                    << true << QStringList {};

    // Rows from here must make parseAppcast return no value at all, not merely an empty list.
    QTest::newRow("not XML") << QByteArray("1.53 https://update.zorvat.example/zrv_shutdown") << false
                             << QStringList {};
    QTest::newRow("empty document") << QByteArray() << false << QStringList {};
    QTest::newRow("unclosed element")
        << feed(item("1.53")).replace("</channel>", "") << false << QStringList {};
    // Cutting at 200 bytes ends the text partway through the document.
    QTest::newRow("truncated") << feed(item("1.53")).left(200) << false << QStringList {};
    // Using the sparkle prefix with no binding is a namespace error, so the whole document counts
    // as malformed.
    QTest::newRow("undeclared prefix")
        << QByteArray("<rss version=\"2.0\"><channel>" + item("1.53") + "</channel></rss>") << false
        << QStringList {};
    // A second root element after the first makes the text malformed, even though the first
    // document is complete.
    QTest::newRow("content after the document") << feed(item("1.53")) + "<rss/>" << false << QStringList {};
    QTest::newRow("not RSS") << QByteArray("<feed xmlns=\"http://www.w3.org/2005/Atom\"/>") << false
                             << QStringList {};
}

void UpdateTest::appcastItems()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, wellFormed);
    QFETCH(QStringList, versions);

    // No value for a malformed document, otherwise the usable items in feed order. value_or lets
    // malformed rows compare found with an empty list.
    const std::optional<QList<AppcastItem>> items = parseAppcast(xml, Platform);
    QCOMPARE(items.has_value(), wellFormed);
    QStringList found;
    for (const AppcastItem& item : items.value_or(QList<AppcastItem> {}))
        found.append(item.version);
    QCOMPARE(found, versions);
}

void UpdateTest::appcastItemFields()
{
    // A byte pattern other than GoodSignature's, so item.signature can only match if it holds this
    // enclosure's decoded bytes.
    const QByteArray signature(SignatureBytes, '\x5a');
    // The description sits in CDATA and contains angle brackets. It must come back word for word,
    // not parsed as markup. The item has no title.
    const QByteArray xml = feed(
        "<item><sparkle:version>1.53</sparkle:version><description><![CDATA[修正了 <关机> 失败的问题。]]>"
        "</description>"
        + enclosure("sparkle:edSignature", signature.toBase64()) + "</item>");
    const std::optional<QList<AppcastItem>> items = parseAppcast(xml, Platform);
    QVERIFY(items);
    QCOMPARE(items->size(), 1);
    const AppcastItem& item = items->first();
    QCOMPARE(item.version, QStringLiteral("1.53"));
    QCOMPARE(item.message, QStringLiteral("修正了 <关机> 失败的问题。"));
    // The three checks below show url, length and signature are taken from the enclosure that
    // matched Platform.
    QCOMPARE(item.url, QUrl(QStringLiteral("https://update.zorvat.example/zrv_shutdown/1.53/zrv_shutdown")));
    QCOMPARE(item.length, qint64(4096));
    QCOMPARE(item.signature, signature);
}

void UpdateTest::newestUpdate_data()
{
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("expected"); // empty: nothing to update to

    QTest::newRow("one newer") << QStringList { "1.53" } << "1.52"
                               << "1.53";
    QTest::newRow("the highest of several, in any order") << QStringList { "1.53", "2.0", "1.60" } << "1.52"
                                                          << "2.0";
    // "1.52.0" compares equal to "1.52", so neither counts as newer and nothing is chosen.
    QTest::newRow("equal is not newer") << QStringList { "1.52", "1.52.0" } << "1.52"
                                        << "";
    QTest::newRow("older only") << QStringList { "1.6", "1.51.9" } << "1.52"
                                << "";
    QTest::newRow("a dot release") << QStringList { "1.52.1" } << "1.52"
                                   << "1.52.1";
    QTest::newRow("nothing offered") << QStringList {} << "1.52"
                                     << "";
}

void UpdateTest::newestUpdate()
{
    QFETCH(QStringList, offered);
    QFETCH(QString, current);
    QFETCH(QString, expected);

    // Each url ends in "/" + version. Checking the path then shows the whole matching item was
    // returned, not just its version. Message and signature stay empty, and length is 1.
    QList<AppcastItem> items;
    for (const QString& version : offered)
        items.append(AppcastItem {
            version, {}, QUrl(QStringLiteral("https://update.zorvat.example/") + version), 1, {} });
    // Returns the highest version strictly above current, whatever the input order, or nothing.
    const std::optional<AppcastItem> newest = zrv::update::newestUpdate(items, current);
    QCOMPARE(newest ? newest->version : QString(), expected);
    if (newest)
        QCOMPARE(newest->url.path(), QStringLiteral("/") + expected);
}

void UpdateTest::signatures_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("valid");

    QTest::newRow("as signed") << "none" << true;
    QTest::newRow("a byte of the message flipped") << "message" << false;
    QTest::newRow("a byte appended to the message") << "longer" << false;
    QTest::newRow("a byte of the signature flipped") << "signature" << false;
    QTest::newRow("signed by another key") << "key" << false;
    QTest::newRow("signature cut short") << "short signature" << false;
    QTest::newRow("public key cut short") << "short key" << false;
}

void UpdateTest::signatures()
{
    QFETCH(QString, change);
    QFETCH(bool, valid);

    // In the "key" row the signature is still made with this key, while verification uses the
    // public key of a second TestKey.
    const TestKey key;
    // The literal is split because \x7fE would be read as one hex escape, E being a hex digit.
    QByteArray message = QByteArrayLiteral("\x7f"
                                           "ELF new program bytes");
    QByteArray signature = key.sign(message);
    QByteArray publicKey = key.publicKey();
    // Index 5 is the 'n' after "\x7fELF ". XOR with 0x01 turns it into 'o', a one-bit change.
    if (change == u"message")
        message[5] = static_cast<char>(message[5] ^ 0x01);
    else if (change == u"longer")
        message.append('\0');
    else if (change == u"signature")
        signature[10] = static_cast<char>(signature[10] ^ 0x80);
    else if (change == u"key")
        publicKey = TestKey().publicKey();
    else if (change == u"short signature")
        signature.chop(1);
    else if (change == u"short key")
        publicKey.chop(1);
    // Each change, including a single flipped bit or a byte cut off either input, must make
    // verification fail. Only the untouched row passes.
    QCOMPARE(verifySignature(message, signature, publicKey), valid);
}

void UpdateTest::signatureEncodings_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("asFile");
    QTest::addColumn<bool>("usable");

    // Every usable row must decode to exactly these SignatureBytes bytes of 0x01.
    const QByteArray raw(SignatureBytes, '\x01');
    QTest::newRow("file: raw bytes") << raw << true << true;
    // A signature file is accepted either as raw bytes or as base64 followed by a line end, such
    // as a base64 tool writes.
    QTest::newRow("file: base64 with a line end") << raw.toBase64() + "\n" << true << true;
    QTest::newRow("file: one byte short") << raw.left(SignatureBytes - 1) << true << false;
    QTest::newRow("file: base64 of too few bytes") << raw.left(40).toBase64() << true << false;
    QTest::newRow("attribute: base64") << raw.toBase64() << false << true;
    // 'A' is in the base64 alphabet, but the text decodes to three quarters as many bytes, too few
    // for a signature.
    QTest::newRow("attribute: raw bytes are not base64") << QByteArray(SignatureBytes, 'A') << false << false;
    // '_' belongs to the URL-safe base64 alphabet, not the standard one, so the attribute is
    // refused even though its length after padding fits.
    QTest::newRow("attribute: base64url alphabet") << QByteArray(86, '_') + "==" << false << false;
}

void UpdateTest::signatureEncodings()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, asFile);
    QFETCH(bool, usable);

    // Files go through signatureFromFile, which takes raw or base64 form. Attributes go through
    // signatureFromBase64, which takes base64 only.
    const std::optional<QByteArray> signature = asFile ? signatureFromFile(text) : signatureFromBase64(text);
    QCOMPARE(signature.has_value(), usable);
    if (signature)
        QCOMPARE(*signature, QByteArray(SignatureBytes, '\x01'));
}

// The README's way of signing a release, with Debian's openssl, makes keys and signatures that we accept.
void UpdateTest::signatureMadeByOpenssl()
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        QSKIP("openssl is not installed (scripts/deps.sh test installs it)");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Returns the command's standard output only when it exits with 0, and an empty array
    // otherwise. The commands end in "echo ok", so success shows as non-empty output even when
    // nothing else is printed.
    const auto run = [&](const QString& command) {
        QProcess shell;
        shell.setWorkingDirectory(folder.path());
        shell.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), command });
        return shell.waitForFinished() && shell.exitCode() == 0 ? shell.readAllStandardOutput()
                                                                : QByteArray();
    };
    const QByteArray release = QByteArrayLiteral("#!/bin/sh\necho new version\n");
    QVERIFY(writeFile(
        folder.filePath(QStringLiteral("zrv_shutdown")), release, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(!run(QStringLiteral("openssl genpkey -algorithm ed25519 -out release.pem && echo ok")).isEmpty());
    // An Ed25519 public key in DER form ends with its 32 raw key bytes. tail keeps just those, and
    // base64 turns them into the text publicKeyFromBase64 reads.
    const QByteArray keyText
        = run(QStringLiteral("openssl pkey -in release.pem -pubout -outform DER | tail -c 32 | base64"));
    // -rawin signs the file's bytes themselves, as Ed25519 requires, and writes the raw signature
    // to zrv_shutdown.sig.
    QVERIFY(!run(QStringLiteral(
                     "openssl pkeyutl -sign -rawin -inkey release.pem -in zrv_shutdown -out zrv_shutdown.sig "
                     "&& echo ok"))
                 .isEmpty());
    // -w0 keeps the base64 on one line, as it would appear in an enclosure attribute.
    const QByteArray base64Signature = run(QStringLiteral("base64 -w0 zrv_shutdown.sig"));

    const std::optional<QByteArray> publicKey = publicKeyFromBase64(keyText);
    QVERIFY(publicKey);
    const std::optional<QByteArray> fileSignature
        = signatureFromFile(readFile(folder.filePath("zrv_shutdown.sig")));
    const std::optional<QByteArray> attributeSignature = signatureFromBase64(base64Signature);
    QVERIFY(fileSignature);
    QVERIFY(attributeSignature);
    QVERIFY(verifySignature(release, *fileSignature, *publicKey));
    QVERIFY(verifySignature(release, *attributeSignature, *publicKey));
    // One extra byte at the end of the release must break the signature.
    QVERIFY(!verifySignature(release + "\n", *fileSignature, *publicKey));
}

void UpdateTest::replaceProgram_data()
{
    QTest::addColumn<int>("mode");

    // Each row's mode must survive the replacement. 0555 leaves the file unwritable even to its
    // owner, so the new version has to go in through the folder.
    QTest::newRow("rwxr-x---") << 0750;
    QTest::newRow("rwx------") << 0700;
    QTest::newRow("r-xr-xr-x, not writable itself") << 0555;
}

void UpdateTest::replaceProgram()
{
    QFETCH(int, mode);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("zrv_shutdown"));
    // Written as 0600 first so the bytes can go in, then chmod sets the row's exact mode.
    QVERIFY(writeFile(program, QByteArrayLiteral("old program"), QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(::chmod(QFile::encodeName(program).constData(), static_cast<mode_t>(mode)), 0);

    // Far larger than the old program, so the result cannot be the old file partly overwritten.
    const QByteArray newBytes = QByteArray(100000, 'n') + "new program";
    const InstallResult result = zrv::update::replaceProgram(program, newBytes, ownProgram(program));
    QCOMPARE(result.status, InstallResult::Status::Installed);
    // The result names the canonical path of the file that was replaced.
    QCOMPARE(result.target, QFileInfo(program).canonicalFilePath());
    QCOMPARE(readFile(program), newBytes);
    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(program).constData(), &info), 0);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type, so the
    // exact mode is compared.
    QCOMPARE(static_cast<int>(info.st_mode & 07777), mode);
    // Only the program is left, with no temporary file beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "zrv_shutdown" });
}

void UpdateTest::replaceProgramFollowsLinks()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("opt")));
    const QString program = folder.filePath(QStringLiteral("opt/zrv_shutdown"));
    const QString link = folder.filePath(QStringLiteral("zrv_shutdown"));
    QVERIFY(writeFile(
        program, QByteArrayLiteral("old program"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The link is handed to replaceProgram, while the rules name the real file as the running
    // program.
    QVERIFY(QFile::link(program, link));

    const InstallResult result
        = zrv::update::replaceProgram(link, QByteArrayLiteral("new program"), ownProgram(program));
    QCOMPARE(result.status, InstallResult::Status::Installed);
    // The replacement lands on the link's target, and the link stays a link rather than being
    // overwritten by a regular file.
    QCOMPARE(result.target, QFileInfo(program).canonicalFilePath());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readFile(program), QByteArrayLiteral("new program"));
}

void UpdateTest::replaceProgramRefused_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<InstallResult::Status>("status");

    // Each entry is a fragment of the error text, matched with contains.
    QTest::addColumn<QString>("told"); // part of the error text; empty: none is given

    QTest::newRow("folder not writable")
        << "read-only folder" << InstallResult::Status::NotWritable << "权限";
    QTest::newRow("program missing") << "missing" << InstallResult::Status::Failed << "不存在";
    QTest::newRow("program is a folder") << "folder" << InstallResult::Status::Failed << "不是普通文件";
    QTest::newRow("not the running program") << "other file" << InstallResult::Status::NotOwnProgram << "";
    // The rules name this very path, yet the row expects NotOwnProgram, so this file name is
    // refused even when the path matches.
    QTest::newRow("running program under another name")
        << "other name" << InstallResult::Status::NotOwnProgram << "";
    // The file-size limit is set lower than the 100000 bytes being written.
    QTest::newRow("file-size limit below the new file")
        << "size limit" << InstallResult::Status::Failed << "文件太大";
}

void UpdateTest::replaceProgramRefused()
{
    QFETCH(QString, situation);
    QFETCH(InstallResult::Status, status);
    QFETCH(QString, told);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Only the "other name" row uses a different file name. Every other row works on zrv_shutdown.
    const QString name
        = situation == u"other name" ? QStringLiteral("ld-linux.so") : QStringLiteral("zrv_shutdown");
    const QString program = folder.filePath(name);
    // The file stands for the running program, except where the row says otherwise.
    zrv::update::InstallRules rules = ownProgram(program);
    // Empty rules leave runningExecutable at its default, so the file stands for nothing that is
    // running.
    if (situation == u"other file")
        rules = {};
    const QByteArray oldBytes = QByteArrayLiteral("old program");
    if (situation == u"folder")
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("zrv_shutdown")));
    else if (situation != u"missing")
        QVERIFY(writeFile(program, oldBytes, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Saved so the folder can be made writable again before the checks, letting QTemporaryDir
    // delete it.
    const QFile::Permissions folderPermissions = QFile::permissions(folder.path());
    if (situation == u"read-only folder") {
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
        // If the folder is still writable, the user bypasses permissions. The row is skipped
        // rather than failing on an Installed result.
        if (::access(QFile::encodeName(folder.path()).constData(), W_OK) == 0) {
            QFile::setPermissions(folder.path(), folderPermissions);
            QSKIP("folder permissions do not bind this user (root): run through run_unprivileged.sh");
        }
    }

    // Without SIGXFSZ ignored, the kernel ends this test process here.
    rlimit sizeLimit {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &sizeLimit), 0);
    // Kept so the limit goes back to its old value right after the call, leaving later rows and
    // the rest of this process unaffected.
    const rlimit original = sizeLimit;
    if (situation == u"size limit") {
        // 4096 bytes is less than the 100000 bytes the call writes, so the write runs into the
        // limit.
        sizeLimit.rlim_cur = 4096;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &sizeLimit), 0);
    }
    const InstallResult result = zrv::update::replaceProgram(program, QByteArray(100000, 'n'), rules);
    // The limit and the folder permissions are restored before any check on the result, so a
    // failing check cannot leave either in place.
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &original), 0);
    QFile::setPermissions(folder.path(), folderPermissions);
    QCOMPARE(result.status, status);
    if (!told.isEmpty())
        QVERIFY2(result.error.contains(told), qPrintable(result.error));
    // Wherever a program file existed, a refused replacement must leave its old bytes untouched.
    if (situation != u"missing" && situation != u"folder")
        QCOMPARE(readFile(program), oldBytes);
    const QStringList left
        = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Nothing may be left behind: the folder holds only what the row set up, and nothing for
    // "missing".
    QCOMPARE(left, situation == u"missing" ? QStringList {} : QStringList { name });
}

// An install cut short leaves its temporary file; the next start removes this user's, and no other file.
void UpdateTest::staleUpdateFiles()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("zrv_shutdown"));
    QVERIFY(writeFile(
        program, QByteArrayLiteral("program"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Names that must survive: another program's name, a seven-character suffix, no leading dot,
    // and a leftover whose file stays locked.
    const QStringList kept { ".other.update-a1b2c3", ".zrv_shutdown.update-a1b2c3d", "zrv_shutdown",
        "zrv_shutdown.update-a1b2c3", ".zrv_shutdown.update-held00" };
    // The two extra names are the only leftovers expected to go: a leading dot, the program's
    // name, ".update-" and six characters from letters, digits and underscores.
    for (const QString& name :
        kept + QStringList { ".zrv_shutdown.update-a1b2c3", ".zrv_shutdown.update-Zz9_xx" }) {
        if (name != u"zrv_shutdown")
            QVERIFY(writeFile(
                folder.filePath(name), QByteArray(1000, 'x'), QFile::ReadOwner | QFile::WriteOwner));
    }
    // A link with the name of a leftover, to a file that is not one: neither is removed.
    QVERIFY(writeFile(folder.filePath("target"), "t", QFile::ReadOwner | QFile::WriteOwner));
    // The link has a leftover's name, but its target is an ordinary file that is not a leftover.
    QVERIFY(QFile::link(folder.filePath("target"), folder.filePath(".zrv_shutdown.update-link00")));
    // An install running now in another instance holds its file locked.
    const int held
        = ::open(QFile::encodeName(folder.filePath(".zrv_shutdown.update-held00")).constData(), O_RDWR);
    QVERIFY(held >= 0);
    // flock locks belong to the open file description, so another open of this file, even within
    // this process, finds it locked.
    QCOMPARE(::flock(held, LOCK_EX), 0);

    // Exactly two files are removed: the two extra names added above.
    QCOMPARE(zrv::update::removeStaleUpdateFiles(program), 2);
    ::close(held);
    QStringList expected = kept + QStringList { "target", ".zrv_shutdown.update-link00" };
    expected.sort();
    // QDir::System also lists broken links and special files, so no entry can slip past the
    // comparison.
    QStringList left = QDir(folder.path())
                           .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    QCOMPARE(left, expected);
}

// Builds main with a QCoreApplication and no GUI, then runs every private slot of UpdateTest.
QTEST_GUILESS_MAIN(UpdateTest)
#include "update_test.moc"
