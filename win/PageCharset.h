// SPDX-License-Identifier: GPL-3.0-or-later
// Turns the bytes of a web page into UTF-8 text, in the charset the page declares, with the rules of the Qt
// program's web/HtmlCharset: a byte order mark, else the Content-Type's charset, else a <meta> charset in the
// first 1024 bytes; the GBK family read as GB18030, as browsers do.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zrv::win {

// "UTF-8" when nothing names a charset; labels of the GBK family come back as "GB18030".
std::string pageCharset(std::string_view body, std::string_view contentType);

// The page as UTF-8. UTF-8, said or not: UTF-8 when the bytes are valid UTF-8, else GBK, the usual charset of
// older Chinese pages. Nothing when the charset is unknown here and the bytes are not UTF-8 either.
std::optional<std::string> decodePage(std::string_view body, std::string_view contentType);

} // namespace zrv::win
