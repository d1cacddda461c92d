// SPDX-License-Identifier: GPL-3.0-or-later
// An Ed25519 key pair made for one test, and signatures made with it.
#pragma once

#include <QByteArray>
#include <QString>

#include <sodium.h>

namespace zrv::test {

class TestKey
{
public:
    // sodium_init must succeed before any other libsodium call; both buffers are sized to
    // libsodium's constants before crypto_sign_keypair writes into them.
    TestKey()
    {
        if (sodium_init() < 0)
            qFatal("libsodium cannot be initialised");
        m_public.resize(crypto_sign_PUBLICKEYBYTES);
        m_secret.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(bytes(m_public), bytes(m_secret));
    }

    const QByteArray& publicKey() const { return m_public; }
    QString publicBase64() const { return QString::fromLatin1(m_public.toBase64()); }

    // Produces a detached signature of exactly crypto_sign_BYTES bytes; the signature-length
    // output is passed as null because that size is fixed.
    QByteArray sign(const QByteArray& message) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(bytes(signature), nullptr,
            reinterpret_cast<const unsigned char*>(message.constData()),
            static_cast<unsigned long long>(message.size()),
            reinterpret_cast<const unsigned char*>(m_secret.constData()));
        return signature;
    }

private:
    static unsigned char* bytes(QByteArray& array) { return reinterpret_cast<unsigned char*>(array.data()); }

    QByteArray m_public;
    QByteArray m_secret;
};

} // namespace zrv::test
