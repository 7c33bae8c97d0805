#pragma once

// A throw-away signing key for the updater's tests (the loopback server is LoopbackHttpServer.h).

#include <QByteArray>
#include <QString>

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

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

// A certificate for 127.0.0.1 made for the run, and the TLS set-up of a loopback server that shows
// it. Trust() makes every later request of the process accept it, as a certificate authority the
// system knew would be.
class TestTlsIdentity final
{
public:
    TestTlsIdentity()
    {
        EVP_PKEY *key = EVP_RSA_gen(2048);
        X509 *cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        for (const auto &[nid, value] :
             {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            if (X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
                X509_add_ext(cert, extension, -1);
                X509_EXTENSION_free(extension);
            }
        }
        X509_sign(cert, key, EVP_sha256());
        m_certificate = QSslCertificate(Pem([cert](BIO *bio) { PEM_write_bio_X509(bio, cert); }));
        m_key =
            QSslKey(Pem([key](BIO *bio) { PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); }),
                    QSsl::Rsa);
        X509_free(cert);
        EVP_PKEY_free(key);
    }

    QSslConfiguration Server() const
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(m_certificate);
        configuration.setPrivateKey(m_key);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        return configuration;
    }

    void Trust() const
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(m_certificate);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }

private:
    template <typename Write> static QByteArray Pem(Write write)
    {
        BIO *bio = BIO_new(BIO_s_mem());
        write(bio);
        char *data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        QByteArray pem(data, int(size));
        BIO_free(bio);
        return pem;
    }

    QSslCertificate m_certificate;
    QSslKey m_key;
};
