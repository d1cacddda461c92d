// SPDX-License-Identifier: GPL-3.0-or-later
#include "Signature.h"

#include "SignatureCheck.h"

namespace zrv::update {

namespace {

// Borrows the bytes without copying; the view stays valid only while the caller's data does, which
// each wrapper keeps for its single call.
std::string_view view(QByteArrayView bytes)
{
    return { bytes.data(), static_cast<std::size_t>(bytes.size()) };
}

// Copies a decoded result into a QByteArray; an empty optional passes through as nullopt.
std::optional<QByteArray> bytes(const std::optional<std::string>& decoded)
{
    if (!decoded)
        return std::nullopt;
    return QByteArray(decoded->data(), static_cast<qsizetype>(decoded->size()));
}

} // namespace

// Fails the build if the Qt wrappers and the shared checks ever disagree on key (32) or signature
// (64) sizes.
static_assert(PublicKeyBytes == shared::PublicKeyBytes && SignatureBytes == shared::SignatureBytes);

std::optional<QByteArray> publicKeyFromBase64(QByteArrayView text)
{
    return bytes(shared::publicKeyFromBase64(view(text)));
}

std::optional<QByteArray> signatureFromBase64(QByteArrayView text)
{
    return bytes(shared::signatureFromBase64(view(text)));
}

std::optional<QByteArray> signatureFromFile(QByteArrayView contents)
{
    return bytes(shared::signatureFromFile(view(contents)));
}

bool verifySignature(QByteArrayView message, QByteArrayView signature, QByteArrayView publicKey)
{
    return shared::verifySignature(view(message), view(signature), view(publicKey));
}

} // namespace zrv::update
