#pragma once

#include <QByteArray>
#include <QString>

namespace Lift {

// The update packet: "LIFT " + the body's RSA signature in hexadecimal on the first line, then the
// body (a JSON array of releases). Only the body is signed, its final line break included.
class UpdatePacket final
{
public:
    static constexpr const char *kMarker = "LIFT ";

    // First failing acceptance test, in the order they run.
    enum class Check
    {
        Accepted,
        NoUpdateData,       // empty response
        IncorrectMarker,    // first line does not start with "LIFT " (byte for byte)
        IncorrectSignature, // signature missing, not hexadecimal, or not verifying over the body
    };

    struct Parts
    {
        QByteArray EnvelopeLine; // the first line, without its line break
        QByteArray Body;         // everything after the first line break (CR LF, LF or CR)
    };

    static Parts SeparatePacket(const QByteArray &data);

    // Runs tests 1 to 3 on a response; on Accepted, *body (when given) receives the verified body.
    // Nothing of the packet may be used unless this answers Accepted.
    static Check Verify(const QByteArray &response, const QString &publicKeyHexDER, QByteArray *body = nullptr);

    // RSASSA-PKCS#1 v1.5 with SHA-256. False for a key that is not an RSA public key of at least
    // 2048 bits given as hexadecimal DER SubjectPublicKeyInfo, or for any signature that does not
    // verify. Never throws.
    static bool RSAVerifySignature(const QByteArray &data, const QByteArray &signature, const QString &publicKeyHexDER);

    // Strict hexadecimal decoding (either case): false for an odd length or a non-hex character.
    static bool DecodeHex(const QByteArray &hex, QByteArray &out);
};

} // namespace Lift
