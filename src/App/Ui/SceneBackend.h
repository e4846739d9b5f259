#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace Nimbral::SceneBackend {

// How Qt Quick should draw the windows.
enum class Choice {
    // Qt's default (OpenGL on Linux): a real GPU draws.
    Accelerated,
    // Qt's software renderer: redraws only what changed, which costs far less
    // than OpenGL emulated on the CPU.
    Software,
    // The user picked a backend through Qt's own variables; left alone.
    UserChosen,
};

// Whether the user picked a scene-graph backend through Qt's variables.
bool userChose(const QProcessEnvironment &environment);

// Whether an OpenGL renderer string names a rasteriser that runs on the CPU
// (Mesa's llvmpipe, softpipe and swrast, and their kin).
bool isSoftwareRasterizer(const QString &renderer);

// The choice for a renderer string; none when OpenGL is unavailable.
Choice choose(const QProcessEnvironment &environment, const std::optional<QString> &renderer);

// Whether a graphics device node exists under `devices` (normally "/dev"):
// a DRM card or render node, or NVIDIA's own. Without one no GPU can draw
// here, and OpenGL would run on the CPU.
bool hasGpuDevice(const QString &devices);

// The renderer string of a throwaway OpenGL context, none when no context
// can be made. Needs the application object.
std::optional<QString> probeRenderer();

// Picks the backend before the first window is made. Probes OpenGL only when
// the user chose nothing and a graphics device exists; loading the OpenGL
// driver just to hear "llvmpipe" would cost tens of milliseconds.
Choice applyAtStart();
// The same for the given environment and device folder.
Choice applyAtStart(const QProcessEnvironment &environment, const QString &devices);

} // namespace Nimbral::SceneBackend
