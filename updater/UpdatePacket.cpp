/*
 * Splits a signed response at its first line break and hands on the body only once the signature
 * in that first line verifies over it. Verify runs the tests from cheapest to dearest: presence,
 * marker, hexadecimal, then the OpenSSL check. No state is kept between calls.
 */
#include "updater/UpdatePacket.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace Lift {

namespace {

constexpr int kMinimumKeyBits = 2048;

// Deleters for unique_ptr, so that each early return below still frees the OpenSSL objects.
struct PkeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Outside the range 0 to 15, so DecodeHex can tell a bad character from a digit.
    return -1;
}

} // namespace

UpdatePacket::Parts UpdatePacket::SeparatePacket(const QByteArray &data)
{
    Parts parts;
    qsizetype end = 0;
    while (end < data.size() && data[end] != '\r' && data[end] != '\n')
        ++end;
    parts.EnvelopeLine = data.left(end);
    if (end == data.size())
        return parts; // no line break: all envelope line, empty body
    qsizetype bodyStart = end + 1;
    // For "LIFT ab\r\n[]", end is 7 and bodyStart moves from 8 to 9, giving the body "[]". Further
    // line breaks stay in the body, since they are signed bytes.
    if (data[end] == '\r' && bodyStart < data.size() && data[bodyStart] == '\n')
        ++bodyStart; // CR LF is one line break
    parts.Body = data.mid(bodyStart);
    return parts;
}

UpdatePacket::Check UpdatePacket::Verify(const QByteArray &response, const QString &publicKeyHexDER, QByteArray *body)
{
    if (response.isEmpty())
        return Check::NoUpdateData;
    const Parts parts = SeparatePacket(response);
    if (!parts.EnvelopeLine.startsWith(kMarker))
        return Check::IncorrectMarker;
    QByteArray signature;
    // A bare marker decodes without error to zero bytes, hence the separate test for an empty
    // signature.
    if (!DecodeHex(parts.EnvelopeLine.mid(qsizetype(qstrlen(kMarker))), signature) || signature.isEmpty() ||
        !RSAVerifySignature(parts.Body, signature, publicKeyHexDER))
        return Check::IncorrectSignature;
    // On any failure the caller's buffer is left untouched.
    if (body)
        *body = parts.Body;
    return Check::Accepted;
}

bool UpdatePacket::RSAVerifySignature(const QByteArray &data, const QByteArray &signature,
                                      const QString &publicKeyHexDER)
{
    QByteArray der;
    if (signature.isEmpty() || !DecodeHex(publicKeyHexDER.trimmed().toLatin1(), der) || der.isEmpty())
        return false;

    // d2i_PUBKEY moves cursor past the bytes it parsed, which lets the test below detect trailing
    // ones.
    const auto *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    std::unique_ptr<EVP_PKEY, PkeyFree> key(d2i_PUBKEY(nullptr, &cursor, long(der.size())));
    // The whole text must be the key: no trailing bytes, an RSA key of a sound size.
    if (!key || cursor != reinterpret_cast<const unsigned char *>(der.constData()) + der.size() ||
        EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA || EVP_PKEY_bits(key.get()) < kMinimumKeyBits)
        return false;

    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return false;
    // Only 1 means a match; errors may be negative, which would count as true in a plain bool
    // test.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(data.constData()),
                            size_t(data.size())) == 1;
}

bool UpdatePacket::DecodeHex(const QByteArray &hex, QByteArray &out)
{
    out.clear();
    if (hex.size() % 2 != 0)
        return false;
    out.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]);
        const int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) {
            out.clear();
            return false;
        }
        // "4c" gives 4 * 16 + 12 = 76, the letter L.
        out.append(char(high * 16 + low));
    }
    return true;
}

} // namespace Lift
