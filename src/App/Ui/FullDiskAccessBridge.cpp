/*
 * Forwards both members to FullDiskAccess; isGranted is a CONSTANT property, so QML is never told
 * if it changes later.
 */
#include "FullDiskAccessBridge.h"

#include "Support/FullDiskAccess.h"

namespace Nimbral {

FullDiskAccessBridge::FullDiskAccessBridge(QObject *parent) : QObject(parent) {}

bool FullDiskAccessBridge::isGranted() const { return FullDiskAccess::isGranted(); }

void FullDiskAccessBridge::openSettings() const { FullDiskAccess::openSettings(); }

} // namespace Nimbral
