#pragma once

#include "Models/ObjectIdentity.h"

#include <QByteArray>

namespace Nimbral {

// Where a scan found an object and what it was then: the link-free path it
// was read at (folders above it resolved once, at the scan) and its
// identity. A road acts on it only while that path still leads, without a
// link, to that same object. Empty when nothing was recorded.
struct FoundObject {
    QByteArray path;
    ObjectIdentity identity;

    bool isValid() const { return !path.isEmpty() && identity.isValid(); }
    friend bool operator==(const FoundObject &, const FoundObject &) = default;
};

} // namespace Nimbral
