#pragma once

#include "AI/JSONValue.h"

#include <QString>

namespace Nimbral {

// A tool offered to the model: its name, what it does, and the JSON Schema
// object of its arguments.
struct ToolSpec {
    QString name;
    QString description;
    JSONValue inputSchema;

    friend bool operator==(const ToolSpec &, const ToolSpec &) = default;
};

} // namespace Nimbral
