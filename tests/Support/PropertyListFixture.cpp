/*
 * Turns a QVariant tree into libplist nodes by recursion over maps and lists, then writes the root
 * node as XML or binary bytes. launchAgent only builds a map for such a tree, so tests can feed it
 * any field values.
 */
#include "PropertyListFixture.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <plist/plist.h>

#include <cstdlib>
#include <stdexcept>

namespace Nimbral::Test {

namespace {

plist_t toNode(const QVariant &value)
{
    // A QStringList matches the list case and each of its strings becomes a string node.
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), toNode(it.value()));
        return dict;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
        for (const QVariant &element : value.toList())
            plist_array_append_item(array, toNode(element));
        return array;
    }
    case QMetaType::QString: return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::Bool: return plist_new_bool(value.toBool() ? 1 : 0);
    // Every integer type becomes an unsigned node through toULongLong, so a negative Int such as
    // -1 is stored as 18446744073709551615.
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return plist_new_uint(value.toULongLong());
    case QMetaType::Double: return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size()));
    }
    // An invalid QVariant or an unlisted type (QDateTime, float, ...) throws, and a nested one
    // throws out of the outer call as well.
    default: throw std::invalid_argument("value type has no property-list form");
    }
}

} // namespace

QByteArray propertyList(const QVariant &value, PlistFormat format)
{
    plist_t root = toNode(value);
    char *out = nullptr;
    uint32_t length = 0;
    if (format == PlistFormat::xml)
        plist_to_xml(root, &out, &length);
    else
        plist_to_bin(root, &out, &length);
    // Nodes added to a dictionary or array belong to it, so freeing the root frees the whole tree;
    // the output buffer is separate and is copied before std::free.
    plist_free(root);
    if (!out)
        throw std::runtime_error("libplist wrote nothing");
    QByteArray bytes(out, static_cast<qsizetype>(length));
    std::free(out);
    return bytes;
}

// Each invalid argument leaves its key out, so three invalid values give an empty map; a valid
// value is stored with its own type, so a Label of 5 stays an integer.
QVariantMap launchAgent(const QVariant &label, const QVariant &program, const QVariant &arguments)
{
    QVariantMap map;
    if (label.isValid())
        map.insert(QStringLiteral("Label"), label);
    if (program.isValid())
        map.insert(QStringLiteral("Program"), program);
    if (arguments.isValid())
        map.insert(QStringLiteral("ProgramArguments"), arguments);
    return map;
}

} // namespace Nimbral::Test
