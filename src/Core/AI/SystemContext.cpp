/*
 * Converts a SystemContext snapshot to and from JSON. toJson builds one object per section with
 * file-local helpers and adds optional fields only when they hold a value. fromJson reads the same
 * shape back, using a Reader for each nested object, and json produces the compact text. fromJson
 * fills in every field it can and collects each reader's ok flag. It returns nothing when any
 * required key is missing, has the wrong JSON type, or holds a fraction where an integer is
 * expected.
 */
#include "AI/SystemContext.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <initializer_list>

namespace Nimbral {

namespace {

// These keys must match the names fromJson reads; renaming one on either side breaks the round
// trip.
QJsonObject toJson(const SystemContext::CPU &cpu)
{
    return {{QStringLiteral("usagePercent"), cpu.usagePercent},
            {QStringLiteral("coreCount"), cpu.coreCount},
            {QStringLiteral("load1"), cpu.load1},
            {QStringLiteral("load5"), cpu.load5},
            {QStringLiteral("load15"), cpu.load15},
            {QStringLiteral("recentAvgPercent"), cpu.recentAvgPercent},
            {QStringLiteral("recentMaxPercent"), cpu.recentMaxPercent}};
}

QJsonObject toJson(const SystemContext::Memory &memory)
{
    return {{QStringLiteral("totalGB"), memory.totalGB},
            {QStringLiteral("usedGB"), memory.usedGB},
            {QStringLiteral("appGB"), memory.appGB},
            {QStringLiteral("wiredGB"), memory.wiredGB},
            {QStringLiteral("compressedGB"), memory.compressedGB},
            {QStringLiteral("freeGB"), memory.freeGB},
            {QStringLiteral("pressurePercent"), memory.pressurePercent},
            {QStringLiteral("recentAvgPressurePercent"), memory.recentAvgPressurePercent},
            {QStringLiteral("recentMaxPressurePercent"), memory.recentMaxPressurePercent}};
}

QJsonObject toJson(const SystemContext::Disk &disk)
{
    return {{QStringLiteral("totalGB"), disk.totalGB},
            {QStringLiteral("freeGB"), disk.freeGB},
            {QStringLiteral("usedPercent"), disk.usedPercent}};
}

QJsonObject toJson(const SystemContext::Battery &battery)
{
    QJsonObject object{{QStringLiteral("chargePercent"), battery.chargePercent},
                       {QStringLiteral("charging"), battery.charging}};
    // Unset optionals are left out rather than written as null, and fromJson reads a missing key
    // back as an unset optional.
    if (battery.healthPercent)
        object.insert(QStringLiteral("healthPercent"), *battery.healthPercent);
    if (battery.cycleCount)
        object.insert(QStringLiteral("cycleCount"), *battery.cycleCount);
    if (battery.condition)
        object.insert(QStringLiteral("condition"), *battery.condition);
    if (battery.temperatureC)
        object.insert(QStringLiteral("temperatureC"), *battery.temperatureC);
    return object;
}

QJsonObject toJson(const SystemContext::Cleanup &cleanup)
{
    QJsonObject object{{QStringLiteral("scanned"), cleanup.scanned}};
    if (cleanup.reclaimableMB)
        object.insert(QStringLiteral("reclaimableMB"), *cleanup.reclaimableMB);
    // A set but empty categories list is still written as [], so it reads back as set and empty,
    // unlike an absent one.
    if (cleanup.categories) {
        QJsonArray categories;
        for (const SystemContext::Cleanup::Category &category : *cleanup.categories)
            categories.append(QJsonObject{{QStringLiteral("kind"), category.kind},
                                          {QStringLiteral("sizeMB"), category.sizeMB},
                                          {QStringLiteral("items"), category.items}});
        object.insert(QStringLiteral("categories"), categories);
    }
    return object;
}

// Reading back: every required key present with its own JSON type.
struct Reader {
    // A reference, so a Reader must not outlive the object it reads; fromJson keeps each child
    // object in a named local for that reason.
    const QJsonObject &object;
    // Once false it stays false. Failed reads still return default values, so a whole section can
    // be read before ok is checked once.
    bool ok = true;

    QJsonValue need(const char *key, QJsonValue::Type type)
    {
        // A missing key has type Undefined, so it fails like a wrong type, and its default value
        // (0, empty text, false) is returned anyway.
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.type() != type)
            ok = false;
        return value;
    }
    qint64 integer(const char *key)
    {
        const QJsonValue value = need(key, QJsonValue::Double);
        const double number = value.toDouble();
        // 8 and 8.0 pass, 8.5 fails; a missing or non-number key has already failed in need.
        if (!ok || std::trunc(number) != number)
            ok = false;
        return value.toInteger();
    }
    double number(const char *key) { return need(key, QJsonValue::Double).toDouble(); }
    QString text(const char *key) { return need(key, QJsonValue::String).toString(); }
    bool flag(const char *key) { return need(key, QJsonValue::Bool).toBool(); }
    QJsonObject child(const char *key) { return need(key, QJsonValue::Object).toObject(); }
    QJsonArray list(const char *key) { return need(key, QJsonValue::Array).toArray(); }
    // Checks presence only; a present optional key of the wrong type still fails when it is read
    // through need.
    bool has(const char *key) const { return object.contains(QLatin1String(key)); }
};

bool allFinite(std::initializer_list<double> values)
{
    for (double value : values)
        if (!std::isfinite(value))
            return false;
    return true;
}

} // namespace

QJsonObject SystemContext::toJson() const
{
    QJsonArray processes;
    // Arrays keep the order of their source lists.
    for (const Process &process : topProcesses)
        processes.append(QJsonObject{{QStringLiteral("name"), process.name},
                                     {QStringLiteral("cpuPercent"), process.cpuPercent},
                                     {QStringLiteral("memoryMB"), process.memoryMB}});
    QJsonArray disks;
    for (const DiskHealthCtx &entry : diskHealth)
        disks.append(QJsonObject{{QStringLiteral("name"), entry.name},
                                 {QStringLiteral("smartStatus"), entry.smartStatus},
                                 {QStringLiteral("totalGB"), entry.totalGB},
                                 {QStringLiteral("isInternal"), entry.isInternal},
                                 {QStringLiteral("healthy"), entry.healthy}});
    QJsonArray findings;
    for (const QString &title : health.ruleBasedFindings)
        findings.append(title);
    QJsonArray flags;
    for (const AnomalyFlag &flag : localFindings)
        flags.append(flag.toJson());

    // QJsonObject sorts its keys, so the order written here does not matter in the output.
    QJsonObject object{
        {QStringLiteral("locale"), locale},
        {QStringLiteral("redacted"), redacted},
        {QStringLiteral("cpu"), Nimbral::toJson(cpu)},
        {QStringLiteral("memory"), Nimbral::toJson(memory)},
        {QStringLiteral("disk"), Nimbral::toJson(disk)},
        {QStringLiteral("thermalState"), thermalState},
        {QStringLiteral("uptime"), uptime},
        {QStringLiteral("topProcesses"), processes},
        {QStringLiteral("diskHealth"), disks},
        {QStringLiteral("cleanup"), Nimbral::toJson(cleanup)},
        {QStringLiteral("health"),
         QJsonObject{{QStringLiteral("score"), health.score},
                     {QStringLiteral("level"), health.level},
                     {QStringLiteral("ruleBasedFindings"), findings}}},
        {QStringLiteral("localFindings"), flags},
    };
    if (battery)
        object.insert(QStringLiteral("battery"), Nimbral::toJson(*battery));
    if (adwareFindings)
        object.insert(QStringLiteral("adwareFindings"), *adwareFindings);
    if (startupItems)
        object.insert(QStringLiteral("startupItems"), *startupItems);
    return object;
}

std::optional<SystemContext> SystemContext::fromJson(const QJsonObject &object)
{
    SystemContext context;
    Reader top{object};
    context.locale = top.text("locale");
    context.redacted = top.flag("redacted");
    context.thermalState = top.text("thermalState");
    context.uptime = top.text("uptime");

    // A missing "cpu" gives an empty object, whose reader then fails on every key; top.ok already
    // records the missing child.
    const QJsonObject cpuObject = top.child("cpu");
    Reader cpu{cpuObject};
    // Brace initialisation fills the members in declaration order, so this argument order must
    // follow the order of CPU's members. The same holds for memory and disk below.
    context.cpu = {cpu.integer("usagePercent"), cpu.integer("coreCount"), cpu.number("load1"),
                   cpu.number("load5"), cpu.number("load15"), cpu.integer("recentAvgPercent"),
                   cpu.integer("recentMaxPercent")};

    const QJsonObject memoryObject = top.child("memory");
    Reader memory{memoryObject};
    context.memory = {memory.number("totalGB"), memory.number("usedGB"), memory.number("appGB"),
                      memory.number("wiredGB"), memory.number("compressedGB"), memory.number("freeGB"),
                      memory.integer("pressurePercent"), memory.integer("recentAvgPressurePercent"),
                      memory.integer("recentMaxPressurePercent")};

    const QJsonObject diskObject = top.child("disk");
    Reader disk{diskObject};
    context.disk = {disk.number("totalGB"), disk.number("freeGB"), disk.integer("usedPercent")};

    // Combines the required sections; later reads add to ok as they go.
    bool ok = top.ok && cpu.ok && memory.ok && disk.ok;

    // Battery is optional, but when it is present, chargePercent and charging are required and the
    // other four are optional.
    if (top.has("battery")) {
        const QJsonObject batteryObject = top.child("battery");
        Reader reader{batteryObject};
        Battery battery;
        battery.chargePercent = reader.integer("chargePercent");
        battery.charging = reader.flag("charging");
        if (reader.has("healthPercent"))
            battery.healthPercent = reader.integer("healthPercent");
        if (reader.has("cycleCount"))
            battery.cycleCount = reader.integer("cycleCount");
        if (reader.has("condition"))
            battery.condition = reader.text("condition");
        if (reader.has("temperatureC"))
            battery.temperatureC = reader.number("temperatureC");
        ok = ok && reader.ok;
        context.battery = battery;
    }

    // A missing list reads as an empty array, so the loop does nothing and top.ok carries the
    // failure. A non-object element reads as an empty object, which fails both isObject and its
    // reader.
    for (const QJsonValue &value : top.list("topProcesses")) {
        const QJsonObject entry = value.toObject();
        Reader reader{entry};
        context.topProcesses.append({reader.text("name"), reader.integer("cpuPercent"), reader.integer("memoryMB")});
        ok = ok && value.isObject() && reader.ok;
    }
    for (const QJsonValue &value : top.list("diskHealth")) {
        const QJsonObject entry = value.toObject();
        Reader reader{entry};
        context.diskHealth.append({reader.text("name"), reader.text("smartStatus"), reader.number("totalGB"),
                                   reader.flag("isInternal"), reader.flag("healthy")});
        ok = ok && value.isObject() && reader.ok;
    }

    const QJsonObject cleanupObject = top.child("cleanup");
    Reader cleanup{cleanupObject};
    context.cleanup.scanned = cleanup.flag("scanned");
    if (cleanup.has("reclaimableMB"))
        context.cleanup.reclaimableMB = cleanup.integer("reclaimableMB");
    // Present categories, even an empty list, become a set optional, matching what toJson writes.
    if (cleanup.has("categories")) {
        QList<Cleanup::Category> categories;
        for (const QJsonValue &value : cleanup.list("categories")) {
            const QJsonObject entry = value.toObject();
            Reader reader{entry};
            categories.append({reader.text("kind"), reader.integer("sizeMB"), reader.integer("items")});
            ok = ok && value.isObject() && reader.ok;
        }
        context.cleanup.categories = categories;
    }
    ok = ok && cleanup.ok;

    // Read through top, so a failure here clears top.ok after it was combined above.
    if (top.has("adwareFindings"))
        context.adwareFindings = top.integer("adwareFindings");
    if (top.has("startupItems"))
        context.startupItems = top.integer("startupItems");

    const QJsonObject healthObject = top.child("health");
    Reader health{healthObject};
    context.health.score = health.integer("score");
    context.health.level = health.text("level");
    // Every finding must be a string; a number or null fails the whole read.
    for (const QJsonValue &value : health.list("ruleBasedFindings")) {
        ok = ok && value.isString();
        context.health.ruleBasedFindings.append(value.toString());
    }
    ok = ok && health.ok;

    for (const QJsonValue &value : top.list("localFindings")) {
        // An element must be an object that AnomalyFlag::fromJson accepts; a rejected one is left
        // out and fails the whole read.
        const std::optional<AnomalyFlag> flag = value.isObject() ? AnomalyFlag::fromJson(value.toObject()) : std::nullopt;
        ok = ok && flag.has_value();
        if (flag)
            context.localFindings.append(*flag);
    }

    // top.ok is checked again because the reads of top after the first combination (lists,
    // cleanup, health, the optional counts) can still clear it. A partly read context is never
    // returned.
    if (!ok || !top.ok)
        return std::nullopt;
    return context;
}

QString SystemContext::json() const
{
    // The JSON writer would quietly turn a non-finite number into null; the
    // document promises numbers, so such a document is not written at all.
    bool finite = allFinite({cpu.load1, cpu.load5, cpu.load15, memory.totalGB, memory.usedGB, memory.appGB,
                             memory.wiredGB, memory.compressedGB, memory.freeGB, disk.totalGB, disk.freeGB});
    if (battery && battery->temperatureC)
        finite = finite && std::isfinite(*battery->temperatureC);
    for (const DiskHealthCtx &entry : diskHealth)
        finite = finite && std::isfinite(entry.totalGB);
    // The "{}" returned here would itself be rejected by fromJson, since every required key is
    // missing.
    if (!finite)
        return QStringLiteral("{}");
    // QJsonObject keeps its keys sorted, so the compact form is already the
    // sorted-keys form.
    return QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

} // namespace Nimbral
