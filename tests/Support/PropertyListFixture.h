#pragma once

#include <QByteArray>
#include <QVariant>
#include <QVariantMap>

namespace Nimbral::Test {

enum class PlistFormat { xml, binary };

// Encodes a value tree as a real property list with libplist: QVariantMap is a
// dictionary, QVariantList/QStringList an array, QString a string, bool a
// Boolean, integers and doubles numbers, QByteArray data.
QByteArray propertyList(const QVariant &value, PlistFormat format);

// A launch-agent dictionary with only the given fields (an invalid QVariant
// leaves the key out), so tests can give any field any type.
QVariantMap launchAgent(const QVariant &label, const QVariant &program, const QVariant &arguments);

} // namespace Nimbral::Test
