#pragma once

namespace Nimbral {

// What Qt Quick 6.4 leaves out of the accessibility tree, put back for every
// item of the app: a disabled control reads as disabled; a button's Press
// (and a switch's Toggle) does exactly what a click does; a control that
// declares `accessibleRole` keeps that role (Qt resets the one set in QML);
// every shown text that no control already reads is a static text of its
// own, so nothing on screen is silent.
namespace AccessibleItems {

// Puts the fixes in place for all items made from then on; idempotent.
void install();

} // namespace AccessibleItems

} // namespace Nimbral
