/*
 * Tests how DiagnosticsReader turns lsblk JSON into DiskHealth records, how it runs an external
 * lsblk program, and how UDisksSmart turns UDisks2 managed objects into SMART verdicts per device.
 * The parse tests call the static parseLsblk directly, passing the JSON text and a hash from
 * device name to SMART status. The reader tests put a FakeLsblk shell script in the sandbox and
 * give DiagnosticsReader::Sources its path, preceded by a path that does not exist. They then
 * check the arguments the script recorded and the disk list that came back. The machine test
 * compares the reader's list with /sys/block on the host.
 */
#include "Metrics/DiagnosticsReader.h"
#include "Platform/UDisksSmart.h"

#include "FixtureTree.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Nimbral;
using Nimbral::Test::FixtureTree;
using Nimbral::Test::TestEnvironment;

namespace {

// Decimal gigabyte, so that 1000 * GB equals the fixture's size of 1000000000000 bytes.
constexpr qint64 GB = 1000LL * 1000 * 1000;

// Device names kept in list order, so that one assertion can check both which disks are present
// and their order.
QStringList devices(const QList<DiskHealth> &disks)
{
    QStringList names;
    for (const DiskHealth &d : disks)
        names.append(d.device);
    return names;
}

// A stand-in lsblk: records its arguments, prints a fixture, exits as told.
class FakeLsblk {
public:
    // Writes the fixture to lsblk.json, then a /bin/sh script at bin/lsblk that records its
    // arguments, prints the fixture with cat and exits with exitCode. With hang set, the script
    // runs sleep in place of the cat and the exit.
    FakeLsblk(const QByteArray &output, int exitCode = 0, bool hang = false)
        : m_tree(TestEnvironment::tmp())
    {
        m_tree.fileWithContent(QStringLiteral("lsblk.json"), output);
        // Each argument goes on its own line of the args file, so arguments() can split them again
        // on newlines. The path is wrapped in single quotes so the shell takes it as one word.
        QByteArray script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + QFile::encodeName(m_tree.path(QStringLiteral("args"))) + "'\n";
        // Output on the error channel; RunsLsblkWithArgumentListAndAddsSmart still expects all
        // three disks to be parsed while it is there.
        script += "echo 'noise on the error channel' >&2\n";
        // exec replaces the shell with sleep, so the script never reaches the cat or the exit.
        // Only the reader's time limit ends the run.
        if (hang)
            script += "exec sleep 60\n";
        script += "cat '" + QFile::encodeName(m_tree.path(QStringLiteral("lsblk.json"))) + "'\nexit " + QByteArray::number(exitCode) + "\n";
        const QString path = m_tree.fileWithContent(QStringLiteral("bin/lsblk"), script);
        // Without the owner execute bit the script could not be started as a program.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    }

    // The first program in the list is bin/missing, which never exists. The reader tests therefore
    // also check that a missing program is passed over in favour of the next one.
    DiagnosticsReader reader(QHash<QString, QString> smart = {}, int timeoutMs = Nimbral::Test::kHangGuardMs) const
    {
        DiagnosticsReader::Sources sources;
        sources.lsblkPrograms = {m_tree.path(QStringLiteral("bin/missing")), m_tree.path(QStringLiteral("bin/lsblk"))};
        sources.timeoutMs = timeoutMs;
        // The hash is captured by value, so the lambda still holds it after reader() returns.
        sources.smartStatuses = [smart] { return smart; };
        return DiagnosticsReader(sources);
    }
    // Empty when the script never ran and left no args file. SkipEmptyParts removes the empty
    // piece after the last newline, but it would also remove an argument that was itself empty.
    QStringList arguments() const
    {
        QFile f(m_tree.path(QStringLiteral("args")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    FixtureTree m_tree;
};

// The USB disk is listed first and is the largest; the tests expect it last. The model "Ext Drive
// 2TB  " has trailing blanks on purpose.
const QByteArray threeDisks = R"({"blockdevices": [
  {"name":"sdb","kname":"sdb","type":"disk","size":2000000000000,"model":"Ext Drive 2TB  ","rm":false,"hotplug":true,"tran":"usb"},
  {"name":"sda","kname":"sda","type":"disk","size":500000000000,"model":"Small SSD","rm":false,"hotplug":false,"tran":"sata"},
  {"name":"nvme0n1","kname":"nvme0n1","type":"disk","size":1000000000000,"model":"Big NVMe","rm":false,"hotplug":false,"tran":"nvme"}
]})";

} // namespace

// sda takes its status from the hash, while nvme0n1 has no entry and gets "Not Supported". The
// trailing blanks of the sdb model are trimmed, and its hotplug and usb values make it not
// internal.
TEST(DiagnosticsParseTest, OrderNamesAndStatuses)
{
    const QList<DiskHealth> disks = DiagnosticsReader::parseLsblk(threeDisks, {{QStringLiteral("sda"), QStringLiteral("Verified")}});
    EXPECT_EQ(devices(disks), (QStringList{"nvme0n1", "sda", "sdb"}));
    ASSERT_EQ(disks.size(), 3);
    EXPECT_EQ(disks[0].name, QStringLiteral("Big NVMe"));
    EXPECT_EQ(disks[0].totalBytes, 1000 * GB);
    EXPECT_TRUE(disks[0].isInternal);
    EXPECT_EQ(disks[0].smartStatus, QStringLiteral("Not Supported"));
    EXPECT_EQ(disks[1].smartStatus, QStringLiteral("Verified"));
    EXPECT_EQ(disks[2].name, QStringLiteral("Ext Drive 2TB"));
    EXPECT_FALSE(disks[2].isInternal);
    for (const DiskHealth &d : disks)
        EXPECT_FALSE(d.id.isNull());
}

// Each entry is parsed alone inside a one-element blockdevices array. The name falls back from
// model to kname to name. Sizes and flags may arrive as numeric strings. A disk counts as internal
// only when rm, hotplug and a usb tran all say otherwise.
TEST(DiagnosticsParseTest, DefensiveFieldReading)
{
    const struct {
        const char *what;
        QByteArray entry;
        std::optional<QString> name; // nothing: the disk is left out
        qint64 size;
        bool internal;
    } cases[] = {
        {"size as a string, flags as 0/1 strings", R"({"name":"sda","type":"disk","size":"1000","model":"M","rm":"0","hotplug":"0","tran":"sata"})", QStringLiteral("M"), 1000, true},
        {"removable as \"1\"", R"({"name":"sdc","type":"disk","size":5,"rm":"1","hotplug":"0"})", QStringLiteral("sdc"), 5, false},
        {"hotplug as 1", R"({"name":"sdc","type":"disk","size":5,"hotplug":1})", QStringLiteral("sdc"), 5, false},
        {"usb transport alone", R"({"name":"sdc","type":"disk","size":5,"rm":false,"hotplug":false,"tran":"usb"})", QStringLiteral("sdc"), 5, false},
        {"no model: kernel name", R"({"name":"vda","kname":"vda-k","type":"disk","size":7,"model":null})", QStringLiteral("vda-k"), 7, true},
        {"blank model and kname: device", R"({"name":"vdb","kname":"  ","type":"disk","size":7,"model":"   "})", QStringLiteral("vdb"), 7, true},
        {"no type given", R"({"name":"vdc","size":7})", QStringLiteral("vdc"), 7, true},
        {"size 0", R"({"name":"mmcblk0","type":"disk","size":0})", std::nullopt, 0, false},
        {"no size", R"({"name":"sdd","type":"disk"})", std::nullopt, 0, false},
        {"negative size", R"({"name":"sdd","type":"disk","size":-5})", std::nullopt, 0, false},
        {"size not a number", R"({"name":"sdd","type":"disk","size":"12GB"})", std::nullopt, 0, false},
        {"partition", R"({"name":"sda1","type":"part","size":100})", std::nullopt, 0, false},
        {"optical drive", R"({"name":"sr0","type":"rom","size":100})", std::nullopt, 0, false},
        {"zram swap", R"({"name":"zram0","type":"disk","size":100})", std::nullopt, 0, false},
        {"loop device", R"({"name":"loop0","type":"loop","size":100})", std::nullopt, 0, false},
        {"no name", R"({"type":"disk","size":100})", std::nullopt, 0, false},
        {"name not a text", R"({"name":5,"type":"disk","size":100})", std::nullopt, 0, false},
    };
    for (const auto &c : cases) {
        const QList<DiskHealth> disks = DiagnosticsReader::parseLsblk(R"({"blockdevices":[)" + c.entry + "]}", {});
        // ASSERT ends the test at the first wrong count, so disks[0] is never read from an empty
        // list.
        ASSERT_EQ(disks.size(), c.name ? 1 : 0) << c.what;
        if (c.name) {
            EXPECT_EQ(disks[0].name, *c.name) << c.what;
            EXPECT_EQ(disks[0].totalBytes, c.size) << c.what;
            EXPECT_EQ(disks[0].isInternal, c.internal) << c.what;
        }
    }
}

// Covers empty text, text that is not JSON, a top-level array, a missing key, a blockdevices value
// that is not an array, and an array with no objects in it.
TEST(DiagnosticsParseTest, UnusableOutputGivesNoDisks)
{
    for (const char *output : {"", "not json", "[]", "{}", R"({"blockdevices": {}})", R"({"blockdevices": "sda"})",
                               R"({"blockdevices": [1, "sda", null]})"})
        EXPECT_TRUE(DiagnosticsReader::parseLsblk(output, {}).isEmpty()) << output;
}

// a and b are equal, so they keep their listing order, while the removable c stays last. Parsing
// the same text twice gives different ids, so an id does not come from the device name.
TEST(DiagnosticsParseTest, EqualDisksKeepListingOrderAndIdsAreFresh)
{
    const QByteArray json = R"({"blockdevices":[
        {"name":"b","type":"disk","size":10},{"name":"a","type":"disk","size":10},{"name":"c","type":"disk","size":10,"rm":true}]})";
    const QList<DiskHealth> first = DiagnosticsReader::parseLsblk(json, {});
    const QList<DiskHealth> second = DiagnosticsReader::parseLsblk(json, {});
    EXPECT_EQ(devices(first), (QStringList{"b", "a", "c"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(first[i].id, second[i].id);
}

TEST(DiagnosticsReaderTest, RunsLsblkWithArgumentListAndAddsSmart)
{
    TestEnvironment::reset();
    const FakeLsblk lsblk(threeDisks);
    // The first program is missing, so the fake is the one that runs. Its SMART hash marks sdb as
    // Failing, while sda has no entry and falls back to "Not Supported".
    const QList<DiskHealth> disks = lsblk.reader({{QStringLiteral("sdb"), QStringLiteral("Failing")}}).readDisks().result();
    // The fake must receive exactly the argument list the reader publishes, one argument per line,
    // with nothing joined into a shell string.
    EXPECT_EQ(lsblk.arguments(), DiagnosticsReader::lsblkArguments());
    EXPECT_EQ(devices(disks), (QStringList{"nvme0n1", "sda", "sdb"}));
    ASSERT_EQ(disks.size(), 3);
    EXPECT_EQ(disks[2].smartStatus, QStringLiteral("Failing"));
    EXPECT_EQ(disks[1].smartStatus, QStringLiteral("Not Supported"));
}

TEST(DiagnosticsReaderTest, FailingLsblkGivesNoDisks)
{
    const struct {
        const char *what;
        int exitCode;
        bool hang;
    } cases[] = {{"non-zero exit", 1, false}, {"overruns its time limit", 0, true}};
    for (const auto &c : cases) {
        TestEnvironment::reset();
        const FakeLsblk lsblk(threeDisks, c.exitCode, c.hang);
        // Both cases print the full fixture, so an empty list shows that the output was thrown
        // away and not parsed.
        EXPECT_TRUE(lsblk.reader({}, 500).readDisksBlocking().isEmpty()) << c.what;
    }

    // When no listed program exists, the result is an empty list.
    DiagnosticsReader::Sources none;
    none.lsblkPrograms = {TestEnvironment::tmp() + QStringLiteral("/nowhere/lsblk")};
    none.smartStatuses = [] { return QHash<QString, QString>(); };
    EXPECT_TRUE(DiagnosticsReader(none).readDisksBlocking().isEmpty());
}

// A fake UDisks2 object map in which each Block entry points through Drive at a drive object, with
// Device as a NUL-terminated byte string. sdc has SMART disabled, sdd was never updated, sde has
// no Ata interface, loop0 points at "/" and sdz at a drive that is absent. None of these five
// appear in the expected verdicts.
TEST(UDisksSmartTest, VerdictsFromManagedObjects)
{
    auto blockFor = [](const char *device, const char *drive) {
        return QMap<QString, QVariantMap>{{QStringLiteral("org.freedesktop.UDisks2.Block"),
                                           {{QStringLiteral("Device"), QByteArray(device) + '\0'},
                                            {QStringLiteral("Drive"), QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(drive)))}}}};
    };
    // Sets the four SmartX properties that the verdict for an ATA drive is read from in this test.
    auto ata = [](bool supported, bool enabled, quint64 updated, bool failing) {
        return QMap<QString, QVariantMap>{{QStringLiteral("org.freedesktop.UDisks2.Drive.Ata"),
                                           {{QStringLiteral("SmartSupported"), supported},
                                            {QStringLiteral("SmartEnabled"), enabled},
                                            {QStringLiteral("SmartUpdated"), updated},
                                            {QStringLiteral("SmartFailing"), failing}}}};
    };
    // An NVMe controller counts as Failing here as soon as its SmartCriticalWarning list is not
    // empty, as nvme1n1 with "spare" shows.
    auto nvme = [](quint64 updated, QStringList warnings) {
        return QMap<QString, QVariantMap>{{QStringLiteral("org.freedesktop.UDisks2.NVMe.Controller"),
                                           {{QStringLiteral("SmartUpdated"), updated},
                                            {QStringLiteral("SmartCriticalWarning"), warnings}}}};
    };
    const UDisksSmart::ManagedObjects objects{
        {QDBusObjectPath("/b/sda"), blockFor("/dev/sda", "/d/good")},
        {QDBusObjectPath("/d/good"), ata(true, true, 1700000000, false)},
        {QDBusObjectPath("/b/sdb"), blockFor("/dev/sdb", "/d/failing")},
        {QDBusObjectPath("/d/failing"), ata(true, true, 1700000000, true)},
        {QDBusObjectPath("/b/sdc"), blockFor("/dev/sdc", "/d/off")},
        {QDBusObjectPath("/d/off"), ata(true, false, 1700000000, false)},
        {QDBusObjectPath("/b/sdd"), blockFor("/dev/sdd", "/d/unread")},
        {QDBusObjectPath("/d/unread"), ata(true, true, 0, false)},
        {QDBusObjectPath("/b/sde"), blockFor("/dev/sde", "/d/usbstick")},
        {QDBusObjectPath("/d/usbstick"), {{QStringLiteral("org.freedesktop.UDisks2.Drive"), {}}}},
        {QDBusObjectPath("/b/nvme0n1"), blockFor("/dev/nvme0n1", "/d/nvme")},
        {QDBusObjectPath("/d/nvme"), nvme(1700000000, {})},
        {QDBusObjectPath("/b/nvme1n1"), blockFor("/dev/nvme1n1", "/d/nvmebad")},
        {QDBusObjectPath("/d/nvmebad"), nvme(1700000000, {QStringLiteral("spare")})},
        {QDBusObjectPath("/b/loop0"), blockFor("/dev/loop0", "/")},
        {QDBusObjectPath("/b/sdz"), blockFor("/dev/sdz", "/d/gone")},
    };
    const QHash<QString, QString> expected{
        {QStringLiteral("sda"), QStringLiteral("Verified")},
        {QStringLiteral("sdb"), QStringLiteral("Failing")},
        {QStringLiteral("nvme0n1"), QStringLiteral("Verified")},
        {QStringLiteral("nvme1n1"), QStringLiteral("Failing")},
    };
    EXPECT_EQ(UDisksSmart::fromManagedObjects(objects), expected);
}

TEST(UDisksSmartTest, AbsentServiceAnswersEmptyWithoutHanging)
{
    // The test session bus is private and has no UDisks2; a bus that cannot be
    // reached at all must give the same.
    EXPECT_TRUE(UDisksSmart(QDBusConnection::sessionBus(), 2000).statusByDevice().isEmpty());
    // A named connection to a socket path that does not exist under the runtime folder, so no bus
    // answers on it.
    const QDBusConnection unreachable = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + TestEnvironment::runtime() + QStringLiteral("/no-bus"), QStringLiteral("nimbral-no-bus"));
    EXPECT_TRUE(UDisksSmart(unreachable, 2000).statusByDevice().isEmpty());
}

TEST(DiagnosticsMachineTest, ListsThisMachinesDisksWithTheirSizes)
{
    // Whole physical disks as the kernel sees them: /sys/block entries backed
    // by a device, sizes in 512-byte sectors.
    QMap<QString, qint64> expected;
    for (const QFileInfo &entry : QDir(QStringLiteral("/sys/block")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString name = entry.fileName();
        // Entries without a device link and zram entries are skipped, just as parseLsblk drops
        // zram0.
        if (!QFileInfo::exists(entry.filePath() + QStringLiteral("/device")) || name.startsWith(QLatin1String("zram")))
            continue;
        QFile size(entry.filePath() + QStringLiteral("/size"));
        if (size.open(QIODevice::ReadOnly)) {
            // The kernel counts size in 512-byte sectors: 1953525168 sectors make 1000204886016
            // bytes.
            const qint64 sectors = size.readAll().trimmed().toLongLong();
            if (sectors > 0)
                expected.insert(name, sectors * 512);
        }
    }
    ASSERT_FALSE(expected.isEmpty()) << "this machine shows no disk in /sys/block";

    // Only smartStatuses is set, so the reader looks for lsblk wherever its default Sources say.
    DiagnosticsReader::Sources sources;
    sources.smartStatuses = [] { return UDisksSmart(QDBusConnection::sessionBus(), 2000).statusByDevice(); };
    const QList<DiskHealth> disks = DiagnosticsReader(sources).readDisks().result();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // Each disk under /sys/block must appear in the reader's list by device name, with the
        // same byte size.
        const auto disk = std::find_if(disks.cbegin(), disks.cend(), [&](const DiskHealth &d) { return d.device == it.key(); });
        ASSERT_NE(disk, disks.cend()) << it.key().toStdString();
        EXPECT_EQ(disk->totalBytes, it.value());
        EXPECT_FALSE(disk->name.isEmpty());
        EXPECT_FALSE(disk->smartStatus.isEmpty());
    }
}
