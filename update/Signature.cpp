// SPDX-License-Identifier: GPL-3.0-or-later
#include "Signature.h"

#include <sodium.h>

namespace zrv::update {

namespace {

std::optional<QByteArray> fromBase64(QByteArrayView text, qsizetype size)
{
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        text.trimmed().toByteArray(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

std::optional<QByteArray> publicKeyFromBase64(QByteArrayView text)
{
    return fromBase64(text, PublicKeyBytes);
}

std::optional<QByteArray> signatureFromBase64(QByteArrayView text)
{
    return fromBase64(text, SignatureBytes);
}

std::optional<QByteArray> signatureFromFile(QByteArrayView contents)
{
    if (contents.size() == SignatureBytes)
        return contents.toByteArray();
    return signatureFromBase64(contents);
}

bool verifySignature(QByteArrayView message, QByteArrayView signature, QByteArrayView publicKey)
{
    static_assert(PublicKeyBytes == crypto_sign_PUBLICKEYBYTES && SignatureBytes == crypto_sign_BYTES);
    if (signature.size() != SignatureBytes || publicKey.size() != PublicKeyBytes)
        return false;
    if (sodium_init() < 0)
        return false;
    // The one-shot call: the streaming crypto_sign_update() family checks the different Ed25519ph scheme.
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
               reinterpret_cast<const unsigned char*>(message.data()),
               static_cast<unsigned long long>(message.size()),
               reinterpret_cast<const unsigned char*>(publicKey.data()))
        == 0;
}

} // namespace zrv::update
