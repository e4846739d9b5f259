#pragma once

#include <QByteArray>

#include <optional>

namespace Nimbral::SysFile {

// Reads a small pseudo-file (/proc, /sys) with one open/read/close; no Qt
// file object, since the sampler reads a dozen of these every two seconds.
// Gives nothing when the file cannot be opened or read.
std::optional<QByteArray> read(const QByteArray &path, qsizetype limit = 256 * 1024);

// The first line of the file, trimmed of blanks.
std::optional<QByteArray> readLine(const QByteArray &path);

// The file's first line as a signed 64-bit decimal integer.
std::optional<qint64> readInteger(const QByteArray &path);

// A signed 64-bit decimal integer that fills the whole text.
std::optional<qint64> parseInteger(const char *begin, const char *end);

} // namespace Nimbral::SysFile
