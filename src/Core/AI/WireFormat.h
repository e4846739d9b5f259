#pragma once

#include "AI/SystemBlock.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace Nimbral::WireFormat {

// The request body as JSON text; absent when a number in it is not finite
// (Qt would write it as null instead of failing).
std::optional<QByteArray> writeBody(const QJsonObject &body);

// An integral JSON number (12 and 12.0 alike); absent for anything else.
std::optional<qint64> integerValue(const QJsonValue &value);
// The member as an integer, 0 when missing or not integral.
qint64 integerMember(const QJsonValue &object, const QString &key);

// The first element of a chat-completions reply's "choices" when that is a
// non-empty array of objects.
std::optional<QJsonObject> firstChoice(const QJsonObject &root);

// A fresh identifier for a tool call the service sent without one.
QString newCallID();

// Strict UTF-8 decoding; absent when the bytes are not valid UTF-8.
std::optional<QString> decodeUtf8(const QByteArray &bytes);

// The system texts joined with one empty line.
QString joinedSystemText(const QList<SystemBlock> &system);

} // namespace Nimbral::WireFormat
