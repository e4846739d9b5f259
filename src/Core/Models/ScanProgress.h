#pragma once

#include <QString>

#include <functional>

namespace Nimbral {

// One progress report of a long scan; producers make a fresh one per call.
struct ScanProgress {
    double fraction = 0.0;
    QString message;
};

// Called on the worker, synchronously and in order.
using ProgressCallback = std::function<void(const ScanProgress &)>;

} // namespace Nimbral
