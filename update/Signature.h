// SPDX-License-Identifier: GPL-3.0-or-later
// Ed25519 signatures of update information and files, checked with libsodium. In Qt's types, over the
// checks that both programs share (update/shared/SignatureCheck.h).
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace zrv::update {

inline constexpr qsizetype PublicKeyBytes = 32;
inline constexpr qsizetype SignatureBytes = 64;

// Strict base64 of exactly PublicKeyBytes bytes.
std::optional<QByteArray> publicKeyFromBase64(QByteArrayView text);
// Strict base64 of exactly SignatureBytes bytes.
std::optional<QByteArray> signatureFromBase64(QByteArrayView text);
// A detached signature file: the raw signature bytes (what `openssl pkeyutl -sign` writes) or their base64.
std::optional<QByteArray> signatureFromFile(QByteArrayView contents);

// True only when signature is a valid Ed25519 signature of exactly these bytes by publicKey.
bool verifySignature(QByteArrayView message, QByteArrayView signature, QByteArrayView publicKey);

} // namespace zrv::update
