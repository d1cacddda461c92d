// SPDX-License-Identifier: GPL-3.0-or-later
#include "HtmlCharset.h"

#include <QByteArrayList>
#include <QStringDecoder>

namespace zrv {

namespace {

// Browsers look for a <meta> charset in the first 1024 bytes; old pages put it a little later at times.
constexpr qsizetype MetaScanLength = 4096;

QByteArray normalisedLabel(QByteArray label)
{
    label = label.trimmed().toLower();
    if (label.size() >= 2 && (label.front() == '"' || label.front() == '\'') && label.back() == label.front())
        label = label.mid(1, label.size() - 2).trimmed();
    static const QByteArrayList gbkFamily { "gbk", "x-gbk", "gb2312", "gb_2312", "gb_2312-80", "chinese",
        "csgb2312", "csiso58gb231280", "iso-ir-58", "cp936", "ms936", "windows-936", "gb18030" };
    if (gbkFamily.contains(label))
        return "GB18030";
    return label;
}

// The value after "charset=" in a Content-Type value, up to ';' or the end.
QByteArray charsetParameter(const QByteArray& contentType)
{
    const QByteArray lower = contentType.toLower();
    const qsizetype at = lower.indexOf("charset=");
    if (at < 0)
        return {};
    QByteArray value = contentType.mid(at + 8);
    const qsizetype end = value.indexOf(';');
    if (end >= 0)
        value.truncate(end);
    return normalisedLabel(value);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// The value of one attribute of a tag (the text after the tag's name, lower case), read attribute by
// attribute so that a name inside another attribute's quoted value does not count.
QByteArray attributeValue(const QByteArray& tag, const QByteArray& wanted)
{
    qsizetype pos = 0;
    const qsizetype size = tag.size();
    while (pos < size) {
        while (pos < size && (isSpace(tag.at(pos)) || tag.at(pos) == '/'))
            ++pos;
        const qsizetype nameStart = pos;
        while (pos < size && !isSpace(tag.at(pos)) && tag.at(pos) != '=' && tag.at(pos) != '/')
            ++pos;
        const QByteArray name = tag.mid(nameStart, pos - nameStart);
        while (pos < size && isSpace(tag.at(pos)))
            ++pos;
        QByteArray value;
        if (pos < size && tag.at(pos) == '=') {
            ++pos;
            while (pos < size && isSpace(tag.at(pos)))
                ++pos;
            if (pos < size && (tag.at(pos) == '"' || tag.at(pos) == '\'')) {
                const char quote = tag.at(pos);
                const qsizetype end = tag.indexOf(quote, pos + 1);
                value = tag.mid(pos + 1, (end < 0 ? size : end) - pos - 1);
                pos = end < 0 ? size : end + 1;
            } else {
                const qsizetype valueStart = pos;
                while (pos < size && !isSpace(tag.at(pos)) && tag.at(pos) != '/')
                    ++pos;
                value = tag.mid(valueStart, pos - valueStart);
            }
        }
        if (name == wanted)
            return value;
        if (name.isEmpty() && pos == nameStart)
            ++pos; // a stray character: step over it
    }
    return {};
}

// <meta charset="..."> or <meta http-equiv="Content-Type" content="text/html; charset=...">.
QByteArray metaCharset(const QByteArray& body)
{
    const QByteArray head = body.left(MetaScanLength).toLower();
    qsizetype at = 0;
    while ((at = head.indexOf("<meta", at)) >= 0) {
        const qsizetype end = head.indexOf('>', at);
        const QByteArray tag = head.mid(at + 5, end < 0 ? -1 : end - at - 5);
        at += 5;
        if (!tag.isEmpty() && !isSpace(tag.front()) && tag.front() != '/')
            continue; // <metadata> or the like
        if (const QByteArray charset = attributeValue(tag, "charset"); !charset.isEmpty())
            return normalisedLabel(charset);
        if (attributeValue(tag, "http-equiv").trimmed() == "content-type") {
            if (const QByteArray charset = charsetParameter(attributeValue(tag, "content"));
                !charset.isEmpty())
                return charset;
        }
    }
    return {};
}

std::optional<QString> decodeStrictly(const QByteArray& body, const char* charset)
{
    QStringDecoder decoder(charset);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QByteArray htmlCharset(const QByteArray& body, const QByteArray& contentType)
{
    if (body.startsWith("\xEF\xBB\xBF"))
        return "utf-8";
    if (body.startsWith("\xFF\xFE"))
        return "utf-16le";
    if (body.startsWith("\xFE\xFF"))
        return "utf-16be";
    if (QByteArray charset = charsetParameter(contentType); !charset.isEmpty())
        return charset;
    return metaCharset(body);
}

std::optional<QString> decodeHtml(const QByteArray& body, const QByteArray& contentType)
{
    const QByteArray charset = htmlCharset(body, contentType);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (!decoder.isValid() && charset == "GB18030")
            decoder = QStringDecoder("GBK");
        // The decoder drops a byte order mark of its own charset.
        if (decoder.isValid())
            return decoder.decode(body);
        // A label this build cannot decode: the page may still be plain UTF-8, and if not, showing it
        // as anything else would only show garbage.
        return decodeStrictly(body, "utf-8");
    }
    if (std::optional<QString> text = decodeStrictly(body, "utf-8"))
        return text;
    QStringDecoder gbk("GB18030");
    if (!gbk.isValid())
        return std::nullopt;
    return gbk.decode(body);
}

} // namespace zrv
