// SPDX-License-Identifier: GPL-3.0-or-later
#include "HtmlCharset.h"

#include <QByteArrayList>
#include <QStringDecoder>

namespace zrv {

namespace {

// Labels of the GBK family, as a Content-Type header may spell them and as Qt names the decoders it picks
// from a <meta> tag. Qt's GB2312 decoder turns the GBK characters of a page labelled gb2312 (as older
// Chinese pages are) into other characters without reporting an error; GB18030 reads all of them, as
// browsers do.
bool isGbkFamily(const QByteArray& label)
{
    static const QByteArrayList gbkFamily { "gbk", "x-gbk", "gb2312", "gb_2312", "gb_2312-80", "chinese",
        "csgb2312", "csiso58gb231280", "iso-ir-58", "cp936", "ms936", "windows-936", "gb18030" };
    return gbkFamily.contains(label.toLower());
}

QByteArray normalisedLabel(QByteArray label)
{
    label = label.trimmed().toLower();
    if (label.size() >= 2 && (label.front() == '"' || label.front() == '\'') && label.back() == label.front())
        label = label.mid(1, label.size() - 2).trimmed();
    return isGbkFamily(label) ? QByteArray("GB18030") : label;
}

// The value after "charset=" in a Content-Type value, up to ';' or the end. Qt reads <meta> tags, not
// headers.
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
    if (QStringConverter::encodingForData(body))
        return QStringDecoder::decoderForHtml(body).name(); // a byte order mark says it all
    if (QByteArray charset = charsetParameter(contentType); !charset.isEmpty())
        return charset;
    // A <meta> charset in the first 1024 bytes, as browsers look for it; UTF-8 without one. An invalid
    // decoder is a label Qt does not know.
    const QStringDecoder fromPage = QStringDecoder::decoderForHtml(body);
    if (!fromPage.isValid())
        return "x-unknown";
    const QByteArray name = fromPage.name();
    return isGbkFamily(name) ? QByteArray("GB18030") : name;
}

std::optional<QString> decodeHtml(const QByteArray& body, const QByteArray& contentType)
{
    const QByteArray charset = htmlCharset(body, contentType);
    if (charset.toLower() != "utf-8") {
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
    // UTF-8, said or not: UTF-8 when the bytes are, else GBK, the usual charset of older Chinese pages
    // (which at times say UTF-8 by mistake); nothing when this Qt cannot decode GBK.
    if (std::optional<QString> text = decodeStrictly(body, "utf-8"))
        return text;
    QStringDecoder gbk("GB18030");
    if (!gbk.isValid())
        return std::nullopt;
    return gbk.decode(body);
}

} // namespace zrv
