// SPDX-License-Identifier: GPL-3.0-or-later
// Turns the bytes of a web page into text, in the charset the page declares.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace zrv {

// The charset named by a byte order mark, else by the Content-Type header's charset parameter, else by
// a <meta> tag in the first 1024 bytes (QStringDecoder::decoderForHtml); "UTF-8" when none names one, and
// "x-unknown" for a <meta> label Qt does not know. Labels of the GBK family come back as "GB18030",
// which reads every GBK page (browsers do the same).
QByteArray htmlCharset(const QByteArray& body, const QByteArray& contentType);

// The page as text. UTF-8, said or not: UTF-8 when the bytes are valid UTF-8, else GBK, the usual
// charset of older Chinese pages. Nothing when the charset cannot be decoded here (an unknown label, or
// a Qt built without ICU, which only knows the Unicode charsets and Latin-1) and the bytes are not UTF-8
// either.
std::optional<QString> decodeHtml(const QByteArray& body, const QByteArray& contentType);

} // namespace zrv
