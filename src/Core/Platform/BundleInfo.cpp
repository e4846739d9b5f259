/*
 * Reads an application bundle's Info.plist through descriptors. The bundle folder and its
 * "Contents" folder are opened as folders without following a link, then the list is read relative
 * to "Contents" through SmallFile::readAt with a 4 MiB limit. libplist parses the bytes, the root
 * must be a dictionary, and two string keys are taken from it.
 */
#include "Platform/BundleInfo.h"

#include "Platform/SmallFile.h"

#include <QFile>

#include <plist/plist.h>

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace Nimbral::BundleInfo {

namespace {

// Real ones are a few kilobytes; the parser takes a 32-bit length.
constexpr qint64 kMaxInfoBytes = 4 * 1024 * 1024;

// Lets a unique_ptr<void> free the parsed tree with libplist's own release on every return path in
// read.
struct PlistDeleter {
    void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
};

std::optional<QString> stringValue(plist_t dict, const char *key)
{
    // A missing key or a node that is not a string gives nullopt; a string node with no readable
    // value gives an empty QString instead.
    const plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    char *raw = nullptr;
    plist_get_string_val(node, &raw);
    const QString text = raw ? QString::fromUtf8(raw) : QString();
    std::free(raw);
    return text;
}

std::optional<QByteArray> readInfoList(const QString &bundlePath)
{
    constexpr int dirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const int bundle = ::open(QFile::encodeName(bundlePath).constData(), dirFlags);
    if (bundle < 0)
        return std::nullopt;
    // The bundle descriptor is closed as soon as "Contents" is opened relative to it, so at most
    // one folder descriptor is held at a time.
    const int contents = ::openat(bundle, "Contents", dirFlags);
    ::close(bundle);
    if (contents < 0)
        return std::nullopt;
    std::optional<QByteArray> data = SmallFile::readAt(contents, "Info.plist", kMaxInfoBytes);
    ::close(contents);
    return data;
}

} // namespace

std::optional<Values> read(const QString &bundlePath)
{
    const std::optional<QByteArray> data = readInfoList(bundlePath);
    // An empty file is treated like an unreadable one, since there is nothing to parse.
    if (!data || data->isEmpty())
        return std::nullopt;
    plist_t raw = nullptr;
    plist_from_memory(data->constData(), static_cast<uint32_t>(data->size()), &raw);
    // From here the tree is owned by root, so the early return below frees it; a null raw calls no
    // deleter.
    const std::unique_ptr<void, PlistDeleter> root(raw);
    if (!raw || plist_get_node_type(raw) != PLIST_DICT)
        return std::nullopt;
    Values values;
    values.identifier = stringValue(raw, "CFBundleIdentifier");
    values.iconFile = stringValue(raw, "CFBundleIconFile");
    return values;
}

} // namespace Nimbral::BundleInfo
