/*
 * Helpers for the JSON exchanged with a chat-completions service: checking and writing request
 * bodies, reading integers and the first choice from replies, strict UTF-8 decoding, and building
 * call ids and the joined system text. Each function stands alone and keeps no state.
 */
#include "AI/WireFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QStringList>
#include <QUuid>

#include <cmath>

namespace Nimbral::WireFormat {

namespace {

// Recurses through arrays and objects; only numbers can fail, so strings, booleans and null always
// pass.
bool isFiniteJson(const QJsonValue &value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    // An array falls through to the object test, which is false for it, and so ends at true.
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray()) {
            if (!isFiniteJson(element))
                return false;
        }
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!isFiniteJson(it.value()))
                return false;
        }
    }
    return true;
}

} // namespace

std::optional<QByteArray> writeBody(const QJsonObject &body)
{
    if (!isFiniteJson(body))
        return std::nullopt;
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

std::optional<qint64> integerValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 2^63 is the first double out of range.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) >= 9.2233720368547758e18)
        return std::nullopt;
    // The checks above keep the cast within qint64, so the fallback value is exact.
    return value.toInteger(qint64(number));
}

qint64 integerMember(const QJsonValue &object, const QString &key)
{
    if (!object.isObject())
        return 0;
    return integerValue(object.toObject().value(key)).value_or(0);
}

std::optional<QJsonObject> firstChoice(const QJsonObject &root)
{
    const QJsonValue choices = root.value(QLatin1String("choices"));
    // Any non-object element makes the whole reply absent, even when the first element is an
    // object.
    if (!choices.isArray() || choices.toArray().isEmpty())
        return std::nullopt;
    for (const QJsonValue &choice : choices.toArray()) {
        if (!choice.isObject())
            return std::nullopt;
    }
    return choices.toArray().first().toObject();
}

QString newCallID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    // Stateless decodes each byte array on its own, so a truncated sequence at the end counts as
    // an error instead of waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString joinedSystemText(const QList<SystemBlock> &system)
{
    QStringList texts;
    for (const SystemBlock &block : system)
        texts.append(block.text);
    // An empty list gives an empty string; one block gives its text unchanged.
    return texts.join(QStringLiteral("\n\n"));
}

} // namespace Nimbral::WireFormat
