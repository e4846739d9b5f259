#pragma once

#include <QString>

#include <optional>

namespace Nimbral::BundleInfo {

// What an application bundle's "Contents/Info.plist" says about it.
struct Values {
    std::optional<QString> identifier; // CFBundleIdentifier
    std::optional<QString> iconFile;   // CFBundleIconFile
};

// Reads the property list (XML or binary) through descriptors: the bundle,
// its "Contents" folder and the list itself are each opened without
// following a link, and the list only as a small regular file. Nothing when
// it cannot be read or is not a dictionary; a value that is not text is
// absent.
std::optional<Values> read(const QString &bundlePath);

} // namespace Nimbral::BundleInfo
