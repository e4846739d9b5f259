/*
 * Decides once, before any window exists, whether Qt Quick draws with its software renderer. A
 * backend the user named through Qt's variables wins. Without a graphics device node, OpenGL is
 * never loaded and software is chosen. Otherwise a throwaway context's renderer string decides: a
 * CPU rasteriser or no answer means software, a real GPU keeps Qt's default.
 */
#include "SceneBackend.h"

#include <QDir>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace Nimbral::SceneBackend {

bool userChose(const QProcessEnvironment &environment)
{
    // QMLSCENE_DEVICE is the older spelling Qt still honours.
    for (const char *name : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"}) {
        // A variable set only to spaces counts as not set.
        if (!environment.value(QString::fromLatin1(name)).trimmed().isEmpty())
            return true;
    }
    return false;
}

bool isSoftwareRasterizer(const QString &renderer)
{
    static const QStringList cpuRenderers{
        QStringLiteral("llvmpipe"),         QStringLiteral("softpipe"),
        QStringLiteral("swrast"),           QStringLiteral("software rasterizer"),
        QStringLiteral("swiftshader"),      QStringLiteral("mesa offscreen"),
        QStringLiteral("gdi generic"),      QStringLiteral("basic render driver"),
        QStringLiteral("apple software renderer"),
    };
    const QString name = renderer.trimmed().toLower();
    for (const QString &cpu : cpuRenderers) {
        // Substring match on the lowercased name: "llvmpipe (LLVM 15.0.7, 256 bits)" contains
        // "llvmpipe" and counts as CPU.
        if (name.contains(cpu))
            return true;
    }
    return false;
}

Choice choose(const QProcessEnvironment &environment, const std::optional<QString> &renderer)
{
    if (userChose(environment))
        return Choice::UserChosen;
    // A context that names no renderer is as good as none.
    if (!renderer || renderer->trimmed().isEmpty() || isSoftwareRasterizer(*renderer))
        return Choice::Software;
    return Choice::Accelerated;
}

bool hasGpuDevice(const QString &devices)
{
    const QDir dri(devices + QStringLiteral("/dri"));
    // Device nodes are not regular files, so QDir::System is needed for them to be listed at all.
    if (!dri.entryList({QStringLiteral("renderD*"), QStringLiteral("card*")}, QDir::System | QDir::Files).isEmpty())
        return true;
    return !QDir(devices).entryList({QStringLiteral("nvidia*")}, QDir::System | QDir::Files).isEmpty();
}

std::optional<QString> probeRenderer()
{
    QOffscreenSurface surface;
    surface.create();
    if (!surface.isValid())
        return std::nullopt;
    QOpenGLContext context;
    // Failing to create or bind a context answers none, which choose treats as software.
    if (!context.create() || !context.makeCurrent(&surface))
        return std::nullopt;
    const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    std::optional<QString> renderer;
    // glGetString can give null; then the probe answers none, not an empty name.
    if (name)
        renderer = QString::fromLatin1(name);
    context.doneCurrent();
    return renderer;
}

Choice applyAtStart() { return applyAtStart(QProcessEnvironment::systemEnvironment(), QStringLiteral("/dev")); }

Choice applyAtStart(const QProcessEnvironment &environment, const QString &devices)
{
    Choice choice = Choice::UserChosen;
    if (!userChose(environment))
        choice = choose(environment, hasGpuDevice(devices) ? probeRenderer() : std::nullopt);
    // Only software is set here; Accelerated and UserChosen leave Qt's own selection untouched.
    if (choice == Choice::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return choice;
}

} // namespace Nimbral::SceneBackend
