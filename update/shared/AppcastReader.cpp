// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppcastReader.h"

#include "SignatureCheck.h"
#include "Trimmed.h"
#include "VersionNumber.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace zrv::update::shared {

namespace {

// Elements and attributes count as Sparkle's when they resolve to this namespace URI, whatever
// prefix the document binds to it.
constexpr const char* SparkleNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";

std::string_view nameOf(const xmlNode* node)
{
    return reinterpret_cast<const char*>(node->name);
}

// True for an element called name that is in the Sparkle namespace (sparkle true) or in no
// namespace at all (sparkle false). An RSS element under any other namespace, such as a default
// xmlns, matches neither.
bool isElement(const xmlNode* node, const char* name, bool sparkle)
{
    if (node->type != XML_ELEMENT_NODE || nameOf(node) != name)
        return false;
    const bool inSparkle = node->ns && node->ns->href
        && std::string_view(reinterpret_cast<const char*>(node->ns->href)) == SparkleNamespace;
    return sparkle ? inSparkle : !node->ns;
}

// The text of the element and everything inside it, joined by libxml2 and trimmed at both ends;
// empty when libxml2 gives back no content.
std::string textOf(const xmlNode* node)
{
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? std::string(trimmed(reinterpret_cast<const char*>(content))) : std::string();
    xmlFree(content);
    return text;
}

// A missing attribute gives an empty string, which every later check turns down: an empty url
// fails isWebAddress, an empty length fails lengthOf, and an empty signature decodes to 0 bytes
// instead of 64.
std::string attribute(const xmlNode* node, const char* name, bool sparkle)
{
    xmlChar* value = sparkle ? xmlGetNsProp(node, reinterpret_cast<const xmlChar*>(name),
                                   reinterpret_cast<const xmlChar*>(SparkleNamespace))
                             : xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string text = value ? std::string(trimmed(reinterpret_cast<const char*>(value))) : std::string();
    xmlFree(value);
    return text;
}

std::optional<std::uint64_t> lengthOf(std::string_view text)
{
    // At most 12 digits keeps the value below 10^12, so the loop cannot overflow 64 bits. Leading
    // zeros pass ("012" is 12); signs and spaces do not.
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    std::uint64_t length = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        length = length * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // "0" is turned down, and so is "67108865", one byte past MaxDownloadBytes (64 MiB, that is
    // 67108864).
    if (length < 1 || length > MaxDownloadBytes)
        return std::nullopt;
    return length;
}

bool isWebAddress(std::string_view url)
{
    for (const std::string_view scheme : { std::string_view("https://"), std::string_view("http://") }) {
        if (url.starts_with(scheme) && url.size() > scheme.size())
            return url.find_first_of(" \t\r\n") == std::string_view::npos;
    }
    return false;
}

std::optional<AppcastItem> readItem(const xmlNode* itemNode, std::string_view platform)
{
    std::string version;
    std::string message;
    const xmlNode* enclosure = nullptr;
    // A later sparkle:version or description overwrites an earlier one, so the last of each wins.
    for (const xmlNode* child = itemNode->children; child; child = child->next) {
        if (isElement(child, "version", true))
            version = textOf(child);
        else if (isElement(child, "description", false))
            message = textOf(child);
        // An item may carry one enclosure per platform; ours is the first one named for us.
        else if (isElement(child, "enclosure", false) && !enclosure && attribute(child, "os", true) == platform)
            enclosure = child;
    }
    // No enclosure for this platform: the item is left out, not treated as an error.
    if (!enclosure)
        return std::nullopt;
    AppcastItem item;
    // Sparkle also accepts the version as an attribute of the enclosure.
    item.version = version.empty() ? attribute(enclosure, "version", true) : version;
    item.message = message;
    item.url = attribute(enclosure, "url", false);
    const std::optional<std::uint64_t> length = lengthOf(attribute(enclosure, "length", false));
    const std::optional<std::string> signature = signatureFromBase64(attribute(enclosure, "edSignature", true));
    // The item is kept only if every field passes. The version must be digits and dots, the url
    // http(s), the length 1 to MaxDownloadBytes, and the signature exactly 64 decoded bytes.
    if (!isVersionNumber(item.version) || !isWebAddress(item.url) || !length || !signature)
        return std::nullopt;
    item.length = *length;
    item.signature = *signature;
    return item;
}

} // namespace

std::optional<std::vector<AppcastItem>> readAppcast(std::string_view xml, std::string_view platform)
{
    // Checked before parsing; it also keeps the int cast of the size below in range.
    if (xml.size() > MaxAppcastBytes)
        return std::nullopt;
    // No network, no external entities, no entity expansion: the document alone, well-formed or nothing,
    // namespaces included (libxml2 reads on past an undeclared prefix, and says so only in its context).
    const std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(),
        &xmlFreeParserCtxt);
    if (!context)
        return std::nullopt;
    const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
        xmlCtxtReadMemory(context.get(), xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    // libxml2 may still hand back a tree for a broken or badly namespaced document, so both flags
    // are checked as well.
    if (!document || !context->wellFormed || !context->nsWellFormed)
        return std::nullopt;
    const xmlNode* root = xmlDocGetRootElement(document.get());
    // The root must be an rss element with no namespace.
    if (!root || !isElement(root, "rss", false))
        return std::nullopt;
    // Only rss > channel > item is read, across every channel. A valid document without a usable
    // item gives an empty list, not nothing.
    std::vector<AppcastItem> items;
    for (const xmlNode* channel = root->children; channel; channel = channel->next) {
        if (!isElement(channel, "channel", false))
            continue;
        for (const xmlNode* node = channel->children; node; node = node->next) {
            if (!isElement(node, "item", false))
                continue;
            if (std::optional<AppcastItem> item = readItem(node, platform))
                items.push_back(std::move(*item));
        }
    }
    return items;
}

std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem>& items, std::string_view current)
{
    // The views point into items, which outlive this call; the index newestVersion returns is the
    // same position in items.
    std::vector<std::string_view> versions;
    versions.reserve(items.size());
    for (const AppcastItem& item : items)
        versions.push_back(item.version);
    if (const std::optional<std::size_t> newest = newestVersion(versions, current))
        return items[*newest];
    return std::nullopt;
}

std::optional<std::size_t> newestVersion(const std::vector<std::string_view>& versions, std::string_view current)
{
    std::optional<std::size_t> newest;
    for (std::size_t i = 0; i < versions.size(); ++i) {
        const std::optional<std::strong_ordering> overCurrent = compareVersions(versions[i], current);
        // A version that is invalid, equal to or below current is skipped. An invalid current
        // skips everything, so the result is nothing.
        if (!overCurrent || *overCurrent != std::strong_ordering::greater)
            continue;
        // Only a strictly greater version replaces the candidate: of "1.2" and "1.2.0", which
        // compare equal, the earlier index stays.
        if (!newest || compareVersions(versions[i], versions[*newest]) == std::strong_ordering::greater)
            newest = i;
    }
    return newest;
}

} // namespace zrv::update::shared
