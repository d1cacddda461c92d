// SPDX-License-Identifier: GPL-3.0-or-later
// The update check's parts without Qt, as the Windows program uses them: version numbers, signatures (with a
// key made here) and the appcast.
#include "AppcastReader.h"
#include "Check.h"
#include "SignatureCheck.h"
#include "VersionNumber.h"

#include <sodium.h>

#include <string>

using namespace zrv::update::shared;
using zrv::test::Checks;

namespace {

Checks checks;

std::string base64(const std::string& bytes)
{
    // sodium_base64_ENCODED_LEN counts the terminating NUL, so the string starts one byte longer
    // than the text. For example, a 32-byte key gives 45 bytes, which are 44 characters and the
    // NUL that sodium_bin2base64 writes last.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
        sodium_base64_VARIANT_ORIGINAL);
    // Drop that NUL so the result is just the base64 characters and can be concatenated or padded
    // freely.
    text.resize(text.size() - 1);
    return text;
}

// Each Key is a fresh libsodium Ed25519 key pair: a 32-byte public key and a 64-byte secret key,
// held as raw bytes in strings.
struct Key
{
    std::string publicKey = std::string(crypto_sign_PUBLICKEYBYTES, '\0');
    std::string secretKey = std::string(crypto_sign_SECRETKEYBYTES, '\0');
    Key()
    {
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    // A detached signature of exactly crypto_sign_BYTES (64) bytes, kept apart from the message,
    // which is the form verifySignature is given.
    std::string sign(const std::string& message) const
    {
        std::string signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
            reinterpret_cast<const unsigned char*>(message.data()), message.size(),
            reinterpret_cast<const unsigned char*>(secretKey.data()));
        return signature;
    }
};

void versions()
{
    struct Row
    {
        const char* left;
        const char* right;
        int expected; // -1, 0, 1; 2: not comparable
    };
    // Numbers compare part by part as integers, so "1.6" is below "1.52" because 6 < 52. Missing
    // trailing parts equal zero, leading zeros do not count, and the 24-digit row needs more than
    // 64 bits. Any empty part, sign or letter makes the pair not comparable.
    const Row rows[] = { { "1.52", "1.52", 0 }, { "1.52", "1.52.0", 0 }, { "1.52", "1.52.1", -1 }, { "1.6", "1.52", -1 },
        { "2", "1.99", 1 }, { "01.52", "1.52", 0 }, { "100000000000000000000001", "100000000000000000000000", 1 },
        { "1.52a", "1.52", 2 }, { "", "1", 2 }, { "1..2", "1", 2 }, { ".1", "1", 2 }, { "1.", "1", 2 }, { "-1", "1", 2 } };
    for (const Row& row : rows) {
        const auto order = compareVersions(row.left, row.right);
        // An empty optional means the versions cannot be compared (2); otherwise only the sign of
        // the ordering is kept.
        const int got = !order ? 2 : *order < 0 ? -1 : *order > 0 ? 1 : 0;
        checks.equal(std::string("compare ") + row.left + " with " + row.right, got, row.expected);
    }
}

void signatures()
{
    const Key key;
    // A second, unrelated pair: its signatures must fail against the first key's public key.
    const Key other;
    const std::string message = "update information";
    const std::string signature = key.sign(message);
    checks.that("a genuine signature", verifySignature(message, signature, key.publicKey));
    checks.that("another key's signature", !verifySignature(message, other.sign(message), key.publicKey));
    checks.that("a changed message", !verifySignature(message + " ", signature, key.publicKey));
    // Dropping the first byte leaves 63 bytes, one short of a signature, which must fail rather
    // than be padded or read past.
    checks.that("a cut signature", !verifySignature(message, signature.substr(1), key.publicKey));
    // Blanks and a newline around the base64 must be tolerated, as a key pasted from a file would
    // have them.
    checks.that("the key from base64", publicKeyFromBase64(" " + base64(key.publicKey) + "\n") == key.publicKey);
    // The text is valid base64, but it decodes to 64 bytes rather than a key's 32, so it must be
    // refused.
    checks.that("no key from a signature's base64", !publicKeyFromBase64(base64(signature)));
    checks.that("no key from broken base64", !publicKeyFromBase64(base64(key.publicKey) + "!"));
    checks.that("an empty key is none", !publicKeyFromBase64(""));
    // A signature file is accepted either as the 64 raw bytes or as base64 text with a trailing
    // newline; both must give the same bytes.
    checks.that("a raw signature file", signatureFromFile(signature) == signature);
    checks.that("a base64 signature file", signatureFromFile(base64(signature) + "\n") == signature);
}

// Wraps items in an RSS 2.0 channel that declares the sparkle prefix; the "undeclared prefix" row
// below leaves that declaration out.
std::string appcast(const std::string& items)
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>Zorvat定时关机</title>)"
        + items + "</channel></rss>";
}

// The description is padded with a space on each side, which the field check further down expects
// to be trimmed.
std::string item(const std::string& version, const std::string& os, const std::string& length, const std::string& signature,
    const std::string& url = "https://update.example.org/zrv_shutdown.exe")
{
    return "<item><sparkle:version>" + version + "</sparkle:version><description> " + version
        + " 修正了问题。 </description><enclosure url=\"" + url + "\" length=\"" + length
        + "\" type=\"application/octet-stream\" sparkle:os=\"" + os + "\" sparkle:edSignature=\"" + signature
        + "\"/></item>";
}

void appcasts()
{
    // Sixty-four bytes is the length of an Ed25519 signature, but these bytes sign nothing:
    // reading an appcast judges only the signature's shape.
    const std::string signature = base64(std::string(64, 'x'));
    struct Row
    {
        const char* name;
        std::string xml;
        int items; // -1: not an appcast
        const char* newest; // over 1.52; "" for none
    };
    // A bad item is dropped while the rest still reads (0 items). A document that is malformed,
    // not RSS, or over 64 KiB gives no list at all (-1). 67108865 is one byte over 64 MiB, and
    // "1.52.0" equals 1.52, so it is not newer.
    const Row rows[] = {
        { "one item", appcast(item("1.53", "windows-x86_64", "1000", signature)), 1, "1.53" },
        { "the highest of several", appcast(item("1.53", "windows-x86_64", "1000", signature)
            + item("1.60", "windows-x86_64", "1000", signature) + item("1.54", "windows-x86_64", "1000", signature)), 3, "1.60" },
        { "an older version only", appcast(item("1.51", "windows-x86_64", "1000", signature)), 1, "" },
        { "the same version", appcast(item("1.52.0", "windows-x86_64", "1000", signature)), 1, "" },
        { "another platform", appcast(item("1.53", "linux-x86_64", "1000", signature)), 0, "" },
        { "no length", appcast(item("1.53", "windows-x86_64", "", signature)), 0, "" },
        { "a zero length", appcast(item("1.53", "windows-x86_64", "0", signature)), 0, "" },
        { "a length over 64 MiB", appcast(item("1.53", "windows-x86_64", "67108865", signature)), 0, "" },
        { "no signature", appcast(item("1.53", "windows-x86_64", "1000", "")), 0, "" },
        { "a short signature", appcast(item("1.53", "windows-x86_64", "1000", base64("short"))), 0, "" },
        { "a version that is not a number", appcast(item("1.53-beta", "windows-x86_64", "1000", signature)), 0, "" },
        { "a relative address", appcast(item("1.53", "windows-x86_64", "1000", signature, "/zrv_shutdown.exe")), 0, "" },
        { "a file address", appcast(item("1.53", "windows-x86_64", "1000", signature, "file:///C:/x.exe")), 0, "" },
        { "not well-formed", appcast(item("1.53", "windows-x86_64", "1000", signature)).substr(10), -1, "" },
        { "cut short", appcast(item("1.53", "windows-x86_64", "1000", signature)).substr(0, 300), -1, "" },
        { "not RSS", "<html><body>1.53</body></html>", -1, "" },
        { "an undeclared prefix", "<rss version=\"2.0\"><channel>" + item("1.53", "windows-x86_64", "1000", signature)
                + "</channel></rss>", -1, "" },
        { "over 64 KiB", appcast(std::string(64 * 1024, ' ') + item("1.53", "windows-x86_64", "1000", signature)), -1, "" },
    };
    for (const Row& row : rows) {
        const auto items = readAppcast(row.xml, "windows-x86_64");
        checks.equal(std::string(row.name) + ": items", items ? static_cast<int>(items->size()) : -1, row.items);
        // newestUpdate is asked only when a list was read, so the unreadable rows expect an empty
        // version.
        const auto newest = items ? newestUpdate(*items, "1.52") : std::nullopt;
        checks.equal(std::string(row.name) + ": newest", newest ? newest->version : std::string(), std::string(row.newest));
    }
    // One valid item is read again to check each of its fields, not just how many items were
    // counted.
    const auto items = readAppcast(appcast(item("1.53", "windows-x86_64", "1234", signature)), "windows-x86_64");
    if (items && items->size() == 1) {
        const AppcastItem& read = items->front();
        checks.equal("the message, trimmed", read.message, std::string("1.53 修正了问题。"));
        checks.equal("the address", read.url, std::string("https://update.example.org/zrv_shutdown.exe"));
        checks.equal("the length", read.length, 1234u);
        checks.that("the signature, decoded", read.signature == std::string(64, 'x'));
    } else {
        // A missing or wrong-sized list still records a failure instead of silently skipping the
        // field checks.
        checks.that("the item's fields can be read", false);
    }
}

} // namespace

int main()
{
    // libsodium must be initialised before keypair, sign or base64 calls, so nothing runs if it
    // fails.
    if (sodium_init() < 0) {
        std::printf("libsodium cannot be initialised\n");
        return 1;
    }
    versions();
    signatures();
    appcasts();
    return checks.finish();
}
