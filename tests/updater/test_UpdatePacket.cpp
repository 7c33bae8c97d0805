#include "updater/UpdatePacket.h"
#include "updater/UpdateSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <memory>

using namespace Lift;

namespace {

// A key pair made for this test run only; the application never trusts it.
struct TestKey
{
    explicit TestKey(unsigned bits) : key(EVP_RSA_gen(bits), EVP_PKEY_free)
    {
        unsigned char *der = nullptr;
        const int length = i2d_PUBKEY(key.get(), &der);
        publicHex = QString::fromLatin1(QByteArray(reinterpret_cast<char *>(der), length).toHex().toUpper());
        OPENSSL_free(der);
    }

    QByteArray Sign(const QByteArray &data) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        EXPECT_EQ(EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()), 1);
        size_t length = 0;
        const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
        EXPECT_EQ(EVP_DigestSign(ctx.get(), nullptr, &length, bytes, size_t(data.size())), 1);
        QByteArray signature(qsizetype(length), '\0');
        EXPECT_EQ(EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length, bytes,
                                 size_t(data.size())),
                  1);
        signature.resize(qsizetype(length));
        return signature;
    }

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key;
    QString publicHex;
};

const TestKey &Publisher()
{
    static const TestKey key(2048);
    return key;
}

const QByteArray kBody = QByteArrayLiteral("[{\"AppName\": \"Ostrel\", \"Version\": \"1.15\"}]\n");

QByteArray Packet(const QByteArray &body, const QByteArray &lineBreak = "\n", const TestKey &signer = Publisher())
{
    return QByteArrayLiteral("LIFT ") + signer.Sign(body).toHex().toUpper() + lineBreak + body;
}

TEST(UpdatePacket, SeparatesAtFirstLineBreak)
{
    const std::tuple<QByteArray, QByteArray, QByteArray> cases[] = {
        {"LIFT AB\r\n[1]\r\n", "LIFT AB", "[1]\r\n"},
        {"LIFT AB\n[1]", "LIFT AB", "[1]"},
        {"LIFT AB\r[1]", "LIFT AB", "[1]"},
        {"LIFT AB\n\n[1]", "LIFT AB", "\n[1]"},
        {"LIFT AB", "LIFT AB", ""},
        {"\n[1]", "", "[1]"},
    };
    for (const auto &[data, envelope, body] : cases) {
        const UpdatePacket::Parts parts = UpdatePacket::SeparatePacket(data);
        EXPECT_EQ(parts.EnvelopeLine, envelope) << data.constData();
        EXPECT_EQ(parts.Body, body) << data.constData();
    }
}

TEST(UpdatePacket, AcceptsSignedBodyWithAnyLineBreak)
{
    for (const QByteArray &lineBreak : {QByteArray("\n"), QByteArray("\r\n"), QByteArray("\r")}) {
        QByteArray body;
        EXPECT_EQ(UpdatePacket::Verify(Packet(kBody, lineBreak), Publisher().publicHex, &body),
                  UpdatePacket::Check::Accepted);
        EXPECT_EQ(body, kBody);
    }
    // Lower-case hexadecimal decodes too.
    const QByteArray lower = QByteArrayLiteral("LIFT ") + Publisher().Sign(kBody).toHex() + "\n" + kBody;
    EXPECT_EQ(UpdatePacket::Verify(lower, Publisher().publicHex), UpdatePacket::Check::Accepted);
}

TEST(UpdatePacket, RefusesEveryAlteredPacket)
{
    using Check = UpdatePacket::Check;
    const QByteArray good = Packet(kBody);
    const QByteArray signatureHex = Publisher().Sign(kBody).toHex().toUpper();
    QByteArray tamperedBody = good;
    tamperedBody[tamperedBody.size() - 5] = '6';
    QByteArray tamperedSignature = good;
    tamperedSignature[10] = tamperedSignature[10] == 'A' ? 'B' : 'A';
    const TestKey other(2048);

    const std::tuple<const char *, QByteArray, Check> cases[] = {
        {"empty", QByteArray(), Check::NoUpdateData},
        {"lower-case marker", "lift " + signatureHex + "\n" + kBody, Check::IncorrectMarker},
        {"no blank after marker", "LIFT" + signatureHex + "\n" + kBody, Check::IncorrectMarker},
        {"no envelope", kBody, Check::IncorrectMarker},
        {"body changed", tamperedBody, Check::IncorrectSignature},
        {"signature changed", tamperedSignature, Check::IncorrectSignature},
        {"final line break dropped", good.left(good.size() - 1), Check::IncorrectSignature},
        {"line break added", good + "\n", Check::IncorrectSignature},
        {"other key", Packet(kBody, "\n", other), Check::IncorrectSignature},
        {"no line break", "LIFT " + signatureHex, Check::IncorrectSignature},
        {"empty signature", "LIFT \n" + kBody, Check::IncorrectSignature},
        {"not hexadecimal", "LIFT " + signatureHex.left(510) + "ZZ\n" + kBody, Check::IncorrectSignature},
        {"odd length", "LIFT " + signatureHex + "A\n" + kBody, Check::IncorrectSignature},
        {"blank after signature", "LIFT " + signatureHex + " \n" + kBody, Check::IncorrectSignature},
    };
    for (const auto &[name, packet, expected] : cases) {
        QByteArray body = "untouched";
        EXPECT_EQ(UpdatePacket::Verify(packet, Publisher().publicHex, &body), expected) << name;
        EXPECT_EQ(body, QByteArray("untouched")) << name;
    }
}

TEST(UpdatePacket, RefusesUnusableKeys)
{
    const QByteArray signature = Publisher().Sign(kBody);
    const TestKey weak(1024);
    const QString keys[] = {
        QString(),
        QStringLiteral("NOT HEX"),
        Publisher().publicHex.left(100),
        Publisher().publicHex + QStringLiteral("00"),
        weak.publicHex,
    };
    for (const QString &key : keys)
        EXPECT_FALSE(UpdatePacket::RSAVerifySignature(kBody, signature, key)) << key.left(20).toStdString();
    EXPECT_FALSE(UpdatePacket::RSAVerifySignature(kBody, weak.Sign(kBody), weak.publicHex));
    EXPECT_TRUE(UpdatePacket::RSAVerifySignature(kBody, signature, Publisher().publicHex));
}

TEST(UpdateSettings, ShippedSettingsLeaveChecksOffAndNameAnRsaKey)
{
    const UpdateSettings settings =
        UpdateSettings::Load(QDir(QStringLiteral(OSTREL_SOURCE_DIR)).filePath(QStringLiteral("resources")));
    // No update service is configured in the shipped settings: every start skips the check quietly
    // instead of asking the user to retry an address that cannot answer.
    EXPECT_TRUE(settings.UpdateURL.isEmpty());
    QByteArray der;
    ASSERT_TRUE(UpdatePacket::DecodeHex(settings.ServerPublicRSAKey.toLatin1(), der));
    const auto *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(d2i_PUBKEY(nullptr, &cursor, long(der.size())),
                                                            EVP_PKEY_free);
    ASSERT_TRUE(key);
    EXPECT_EQ(EVP_PKEY_base_id(key.get()), EVP_PKEY_RSA);
    EXPECT_EQ(EVP_PKEY_bits(key.get()), 2048);
    // And nothing that is not our own key verifies against it.
    EXPECT_EQ(UpdatePacket::Verify(Packet(kBody), settings.ServerPublicRSAKey),
              UpdatePacket::Check::IncorrectSignature);
}

TEST(UpdateSettings, MissingOrMalformedFileGivesEmptySettings)
{
    QTemporaryDir dir;
    EXPECT_TRUE(UpdateSettings::Load(dir.path()).UpdateURL.isEmpty());
    QDir(dir.path()).mkpath(QStringLiteral("Base"));
    QFile file(dir.filePath(QStringLiteral("Base/Update.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ broken");
    file.close();
    const UpdateSettings settings = UpdateSettings::Load(dir.path());
    EXPECT_TRUE(settings.UpdateURL.isEmpty());
    EXPECT_TRUE(settings.ServerPublicRSAKey.isEmpty());
}

} // namespace
