#pragma once

#include <xcb/xcb.h>

namespace Nimbral::X11 {

// The application's own X connection; none off X11.
xcb_connection_t *connection();
// The atom of `name`, made when missing (XCB_ATOM_NONE when the server fails).
xcb_atom_t atom(xcb_connection_t *connection, const char *name);

} // namespace Nimbral::X11
