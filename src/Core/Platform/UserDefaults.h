#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace Nimbral {

// The per-user key-value store of the program's preferences: an INI file under
// the XDG config folder. Reads are strict: a stored value of the wrong kind is
// reported as missing (an INI file keeps only text, and Qt's own conversions
// would turn any non-empty word into `true`). Every write is flushed at once,
// so nothing is left to save at quit.
class UserDefaults final
{
public:
    // The store every part of the program shares: $XDG_CONFIG_HOME/Nimbral/Nimbral.conf.
    static QString standardFilePath();

    explicit UserDefaults(const QString &filePath = standardFilePath());
    ~UserDefaults();
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    QString filePath() const;

    // "true"/"false" (any letter case) or a stored Boolean.
    std::optional<bool> boolValue(const QString &key) const;
    // A finite number.
    std::optional<double> doubleValue(const QString &key) const;
    // A whole number; a finite number within range is truncated towards zero.
    std::optional<qint64> integerValue(const QString &key) const;
    // Text only; a list or any other kind is not text.
    std::optional<QString> stringValue(const QString &key) const;
    bool contains(const QString &key) const;

    void setBool(const QString &key, bool value);
    void setDouble(const QString &key, double value);
    void setInteger(const QString &key, qint64 value);
    void setString(const QString &key, const QString &value);
    void remove(const QString &key);

    // False once a write could not reach the file (a read-only file or
    // folder keeps the change in memory only); it stays false from then on.
    bool isSaved() const { return m_saved; }
    // Called after every write with whether it reached the file.
    void onFlushed(std::function<void(bool saved)> callback) { m_onFlushed = std::move(callback); }

private:
    void flush();

    std::unique_ptr<QSettings> m_settings;
    bool m_saved = true;
    std::function<void(bool)> m_onFlushed;
};

} // namespace Nimbral
