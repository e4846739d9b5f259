#pragma once

#include <QByteArray>
#include <QVariant>

namespace Nimbral::Test {

enum class PlistFormat { xml, binary };

// Encodes a value tree as a real property list with libplist: QVariantMap is a
// dictionary, QVariantList/QStringList an array, QString a string, bool a
// Boolean, integers and doubles numbers, QByteArray data.
QByteArray propertyList(const QVariant &value, PlistFormat format);

} // namespace Nimbral::Test
