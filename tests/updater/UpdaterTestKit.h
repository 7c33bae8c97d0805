#pragma once

// A throw-away signing key for the updater's tests (the loopback server is LoopbackHttpServer.h).

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

// A 2048-bit RSA key made for the run: its public half as the updater reads it, and signatures.
class TestSigningKey final
{
public:
    TestSigningKey() { m_key = EVP_RSA_gen(2048); }
    ~TestSigningKey() { EVP_PKEY_free(m_key); }
    TestSigningKey(const TestSigningKey &) = delete;
    TestSigningKey &operator=(const TestSigningKey &) = delete;

    // Hexadecimal DER SubjectPublicKeyInfo, upper case.
    QString PublicKeyHex() const
    {
        unsigned char *der = nullptr;
        const int n = i2d_PUBKEY(m_key, &der);
        const QByteArray bytes(reinterpret_cast<const char *>(der), n);
        OPENSSL_free(der);
        return QString::fromLatin1(bytes.toHex().toUpper());
    }

    QByteArray Sign(const QByteArray &data) const
    {
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        size_t size = 0;
        QByteArray signature;
        if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, m_key) == 1 &&
            EVP_DigestSign(ctx, nullptr, &size, reinterpret_cast<const unsigned char *>(data.constData()),
                           size_t(data.size())) == 1) {
            signature.resize(qsizetype(size));
            EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &size,
                           reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
            signature.resize(qsizetype(size));
        }
        EVP_MD_CTX_free(ctx);
        return signature;
    }

    // A packet as the service sends it: marker and signature, line break, body.
    QByteArray Packet(const QByteArray &body, const QByteArray &lineBreak = "\n") const
    {
        return "LIFT " + Sign(body).toHex().toUpper() + lineBreak + body;
    }

private:
    EVP_PKEY *m_key = nullptr;
};
