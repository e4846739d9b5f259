/*
 * Wraps one QSettings INI file behind typed getters and setters. Each getter reads the raw value
 * and accepts only the kinds it lists, giving nothing otherwise; integerValue falls back on
 * doubleValue. Each setter writes and then flushes at once. flush records whether the file was
 * reached and reports it to the callback set through onFlushed.
 */
#include "Platform/UserDefaults.h"

#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include <cmath>
#include <limits>

namespace Nimbral {

QString UserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Nimbral/Nimbral.conf");
}

UserDefaults::UserDefaults(const QString &filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::filePath() const { return m_settings->fileName(); }

bool UserDefaults::contains(const QString &key) const { return m_settings->contains(key); }

std::optional<bool> UserDefaults::boolValue(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    // A value already held as a Bool is taken as it is. Text must be exactly "true" or "false" in
    // any letter case, so "yes" or "1" gives nothing.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    double number = 0;
    bool ok = false;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        number = value.toDouble(&ok);
        break;
    case QMetaType::QString:
        // C locale: the file must read the same whatever the user's language.
        number = value.toString().trimmed().toDouble(&ok);
        break;
    default:
        break;
    }
    // Besides a failed parse, infinities and NaN are turned away, so every number returned is
    // finite.
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<qint64> UserDefaults::integerValue(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    // Text is first parsed as a whole number so large values keep every digit: 9007199254740993
    // would round to 9007199254740992 through a double.
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 whole = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return whole;
    }
    // This re-reads the key. Text such as "7.5" or "1e3", which failed the whole-number parse, is
    // tried as a double here.
    const std::optional<double> number = doubleValue(key);
    // 2^63 itself is not representable, so the upper bound is exclusive.
    constexpr double limit = 9223372036854775808.0;
    // trunc turns 3.9 into 3 and -2.5 into -2. -2^63 is representable and kept, while 2^63 and
    // above give nothing.
    if (!number || *number >= limit || *number < -limit)
        return std::nullopt;
    return static_cast<qint64>(std::trunc(*number));
}

std::optional<QString> UserDefaults::stringValue(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void UserDefaults::setBool(const QString &key, bool value)
{
    m_settings->setValue(key, value);
    flush();
}

void UserDefaults::setDouble(const QString &key, double value)
{
    m_settings->setValue(key, value);
    flush();
}

void UserDefaults::setInteger(const QString &key, qint64 value)
{
    m_settings->setValue(key, value);
    flush();
}

void UserDefaults::setString(const QString &key, const QString &value)
{
    m_settings->setValue(key, value);
    flush();
}

void UserDefaults::remove(const QString &key)
{
    m_settings->remove(key);
    flush();
}

void UserDefaults::flush()
{
    m_settings->sync();
    // isSaved mirrors the status after every sync, and the callback, when one is set, gets the
    // same value.
    m_saved = m_settings->status() == QSettings::NoError;
    if (m_onFlushed)
        m_onFlushed(m_saved);
}

} // namespace Nimbral
