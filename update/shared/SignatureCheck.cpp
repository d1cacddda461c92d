// SPDX-License-Identifier: GPL-3.0-or-later
#include "SignatureCheck.h"

#include "Trimmed.h"

#include <sodium.h>

namespace zrv::update::shared {

namespace {

std::optional<std::string> fromBase64(std::string_view text, std::size_t size)
{
    // sodium_init returns 0 or 1 on success and a negative number only on failure, so calling it
    // on every decode is allowed.
    if (sodium_init() < 0)
        return std::nullopt;
    text = trimmed(text);
    std::size_t length = 0;
    const char* end = nullptr;
    // One byte more room than wanted: a longer text fails instead of being cut short.
    std::string room(size + 1, '\0');
    // With no ignored characters, white space inside the text fails. end must reach the end of the
    // text, so trailing junk fails. The decoded length must equal size: a 64-byte signature is 88
    // base64 characters.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(room.data()), room.size(), text.data(), text.size(),
            nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.data() + text.size() || length != size)
        return std::nullopt;
    room.resize(size);
    return room;
}

} // namespace

std::optional<std::string> publicKeyFromBase64(std::string_view text)
{
    return fromBase64(text, PublicKeyBytes);
}

std::optional<std::string> signatureFromBase64(std::string_view text)
{
    return fromBase64(text, SignatureBytes);
}

std::optional<std::string> signatureFromFile(std::string_view contents)
{
    // Base64 of 64 bytes is 88 characters long, so a 64-byte file can only be the raw signature.
    if (contents.size() == SignatureBytes)
        return std::string(contents);
    return signatureFromBase64(contents);
}

bool verifySignature(std::string_view message, std::string_view signature, std::string_view publicKey)
{
    // Keeps the header's sizes tied to libsodium's own.
    static_assert(PublicKeyBytes == crypto_sign_PUBLICKEYBYTES && SignatureBytes == crypto_sign_BYTES);
    // Wrong sizes are turned down before libsodium reads fixed-length buffers from these pointers.
    if (signature.size() != SignatureBytes || publicKey.size() != PublicKeyBytes || sodium_init() < 0)
        return false;
    // The one-shot call: the streaming crypto_sign_update() family checks the different Ed25519ph scheme.
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
               reinterpret_cast<const unsigned char*>(message.data()), message.size(),
               reinterpret_cast<const unsigned char*>(publicKey.data()))
        == 0;
}

} // namespace zrv::update::shared
