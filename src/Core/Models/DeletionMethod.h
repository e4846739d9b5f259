#pragma once

namespace Nimbral {

// How the file cleaner removes an item.
enum class DeletionMethod {
    trash,             // move it to the user's Trash
    deletePermanently, // remove it at once
};

} // namespace Nimbral
