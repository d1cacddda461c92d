// SPDX-License-Identifier: GPL-3.0-or-later
// Ed25519 signatures of update information and files, checked with libsodium, with the standard library
// alone (the Windows program has no Qt). Bytes in, values out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zrv::update::shared {

inline constexpr std::size_t PublicKeyBytes = 32;
inline constexpr std::size_t SignatureBytes = 64;

// Strict base64 (surrounding white space allowed) of exactly that many bytes.
std::optional<std::string> publicKeyFromBase64(std::string_view text);
std::optional<std::string> signatureFromBase64(std::string_view text);
// A detached signature file: the raw signature bytes (what `openssl pkeyutl -sign` writes) or their base64.
std::optional<std::string> signatureFromFile(std::string_view contents);

// True only when signature is a valid Ed25519 signature of exactly these bytes by publicKey.
bool verifySignature(std::string_view message, std::string_view signature, std::string_view publicKey);

} // namespace zrv::update::shared
