#pragma once

namespace Nimbral {

// Three-state selection of a group of items.
enum class SelectionState { none, partial, all };

} // namespace Nimbral
