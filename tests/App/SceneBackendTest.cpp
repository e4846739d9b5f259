/*
 * Tests SceneBackend's choice of scene graph renderer. choose() takes an environment and the
 * OpenGL renderer string, or none when there is no context, and answers Software, Accelerated or
 * UserChosen; userChose() tells whether the environment already names a backend. hasGpuDevice()
 * looks under a given folder for device node names. The environments built here hold PATH and the
 * variables a case sets, so the environment the tests run in plays no part.
 */
#include "SceneBackend.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>

namespace Nimbral {
namespace {

using SceneBackend::Choice;

// Each environment starts empty, with PATH set to /usr/bin and then the given variables, read as
// Latin-1.
QProcessEnvironment environment(std::initializer_list<std::pair<const char *, const char *>> variables)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
    for (const auto &[name, value] : variables)
        env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return env;
}

TEST(SceneBackendTest, SoftwareRasterisersGetTheSoftwareRenderer)
{
    const struct {
        // std::nullopt stands for having no OpenGL context at all.
        std::optional<QString> renderer;
        Choice choice;
    } cases[] = {
        {QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"), Choice::Software},
        {QStringLiteral("LLVMPIPE (LLVM 11.0.1, 128 bits)"), Choice::Software},
        {QStringLiteral("softpipe"), Choice::Software},
        {QStringLiteral("Software Rasterizer"), Choice::Software},
        {QStringLiteral("Mesa DRI swrast"), Choice::Software},
        {QStringLiteral("zink (llvmpipe (LLVM 15.0.6, 256 bits))"), Choice::Software},
        {QStringLiteral("Google SwiftShader"), Choice::Software},
        {QStringLiteral("GDI Generic"), Choice::Software},
        {QStringLiteral("D3D12 (Microsoft Basic Render Driver)"), Choice::Software},
        {QStringLiteral("Apple Software Renderer"), Choice::Software},
        // No OpenGL at all, or a context that names nothing.
        {std::nullopt, Choice::Software},
        {QString(), Choice::Software},
        {QStringLiteral("   "), Choice::Software},
        // Real GPUs, some of them built with LLVM too.
        {QStringLiteral("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"), Choice::Accelerated},
        {QStringLiteral("AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)"),
         Choice::Accelerated},
        {QStringLiteral("NVIDIA GeForce GTX 1080/PCIe/SSE2"), Choice::Accelerated},
        {QStringLiteral("virgl (Intel(R) Xe Graphics)"), Choice::Accelerated},
        {QStringLiteral("Apple M1"), Choice::Accelerated},
    };
    // With no backend variables, choose decides on the renderer string alone: "zink (llvmpipe
    // ...)" is software because llvmpipe appears inside it, while the Radeon string mentions LLVM
    // and is still accelerated.
    const QProcessEnvironment plain = environment({});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.renderer.value_or(QStringLiteral("(none)")).toStdString());
        EXPECT_EQ(SceneBackend::choose(plain, c.renderer), c.choice);
    }
}

TEST(SceneBackendTest, TheUsersOwnChoiceAlwaysWins)
{
    const struct {
        QProcessEnvironment env;
        bool chose;
    } cases[] = {
        {environment({{"QT_QUICK_BACKEND", "software"}}), true},
        {environment({{"QT_QUICK_BACKEND", "rhi"}}), true},
        {environment({{"QMLSCENE_DEVICE", "softwarecontext"}}), true},
        {environment({{"QSG_RHI_BACKEND", "vulkan"}}), true},
        {environment({{"QSG_RHI_BACKEND", "opengl"}}), true},
        // Set but empty means nothing was chosen.
        {environment({{"QT_QUICK_BACKEND", ""}}), false},
        {environment({{"QT_QUICK_BACKEND", " "}}), false},
        {environment({{"QSG_INFO", "1"}}), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.env.toStringList().join(u' ').toStdString());
        // A nonblank QT_QUICK_BACKEND, QMLSCENE_DEVICE or QSG_RHI_BACKEND counts as a choice;
        // blank or whitespace values and QSG_INFO do not.
        EXPECT_EQ(SceneBackend::userChose(c.env), c.chose);
        for (const std::optional<QString> &renderer :
             {std::optional<QString>(QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)")),
              std::optional<QString>(QStringLiteral("NVIDIA GeForce GTX 1080/PCIe/SSE2")),
              std::optional<QString>()}) {
            // Whatever the renderer, even none, choose must answer UserChosen exactly when
            // userChose does.
            if (c.chose)
                EXPECT_EQ(SceneBackend::choose(c.env, renderer), Choice::UserChosen);
            else
                EXPECT_NE(SceneBackend::choose(c.env, renderer), Choice::UserChosen);
        }
    }
}

TEST(SceneBackendTest, AGpuIsOnlyLookedForWhereItsDeviceNodeIsFound)
{
    // Device nodes stand in as files and fifos: only their names count.
    const struct {
        const char *name;
        QStringList nodes;
        // Whether hasGpuDevice should find a device in that folder.
        bool found;
    } cases[] = {
        {"no devices", {}, false},
        {"a render node", {QStringLiteral("dri/renderD128")}, true},
        {"a card only", {QStringLiteral("dri/card0")}, true},
        {"NVIDIA's own node", {QStringLiteral("nvidia0")}, true},
        {"an empty dri folder", {QStringLiteral("dri/")}, false},
        {"look-alike names", {QStringLiteral("dri/by-path/"), QStringLiteral("renderD128"), QStringLiteral("dri0")},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, named from the case with spaces as dashes, so nodes from
        // one case never show in another.
        const QString devices =
            ::Nimbral::Test::TestEnvironment::outside() + QStringLiteral("/dev-") + QString::fromLatin1(c.name).replace(u' ', u'-');
        ASSERT_TRUE(QDir().mkpath(devices));
        for (const QString &node : c.nodes) {
            const QString path = devices + u'/' + node;
            // A trailing slash asks for a folder rather than a node.
            if (node.endsWith(u'/')) {
                ASSERT_TRUE(QDir().mkpath(path));
                continue;
            }
            // mkfifo needs the parent folder, e.g. dri for "dri/card0"; it returns 0 only when the
            // fifo was made.
            QDir().mkpath(QFileInfo(path).absolutePath());
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << node.toStdString();
        }
        // Only dri/renderD128, dri/card0 and a top-level nvidia0 are found; renderD128 at the top,
        // dri0 and a dri/by-path folder are not.
        EXPECT_EQ(SceneBackend::hasGpuDevice(devices), c.found);
    }
}

} // namespace
} // namespace Nimbral
