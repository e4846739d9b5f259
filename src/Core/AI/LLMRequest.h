#pragma once

#include "AI/LLMMessage.h"
#include "AI/SystemBlock.h"
#include "AI/ToolChoice.h"
#include "AI/ToolSpec.h"

#include <QList>
#include <QString>

#include <optional>

namespace Nimbral {

// One model call, provider-neutral.
struct LLMRequest {
    // A provider built with a model of its own sends that one instead.
    QString model;
    QList<SystemBlock> system;
    QList<LLMMessage> messages;
    QList<ToolSpec> tools;
    // Absent: no tool-choice field is sent.
    std::optional<ToolChoice> toolChoice;
    qint64 maxTokens = 1024;
    // Absent: the service's default applies.
    std::optional<double> temperature;
};

} // namespace Nimbral
