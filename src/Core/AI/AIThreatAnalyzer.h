#pragma once

#include "AI/LLMProvider.h"
#include "Models/ThreatFinding.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace Nimbral {

enum class ThreatLevel { malicious, suspicious, legitimate };

QString toString(ThreatLevel level);
std::optional<ThreatLevel> threatLevelFromString(const QString &raw);

struct ThreatVerdict {
    ThreatLevel level = ThreatLevel::suspicious;
    QString reason;

    friend bool operator==(const ThreatVerdict &, const ThreatVerdict &) = default;
};

// Verdicts by the plain file-system path of each finding.
using ThreatVerdicts = QHash<QString, ThreatVerdict>;

// Asks the configured model for a second opinion on launch items the local
// heuristics flagged. The texts it sends come from whoever installed the
// items, so a verdict only labels and preselects: nothing is ever removed
// without the user. Never fails: anything wrong gives no verdicts.
namespace AIThreatAnalyzer {

// AI switched on, consented to, and the chosen provider configured; read
// afresh on every call. Waits for the keyring.
bool isAvailable();
// AI switched on and consented to; the keyring is not asked.
bool isSwitchedOn();

// One request for all findings, with the configured provider, the interface
// language and the user's redaction setting. The keyring is asked without
// waiting; no provider configured gives no verdicts. Finishes on the main
// thread.
QFuture<ThreatVerdicts> analyze(const QList<ThreatFinding> &findings);

// The same exchange with the provider, language and redaction given.
QFuture<ThreatVerdicts> analyze(const QList<ThreatFinding> &findings, std::shared_ptr<LLMProvider> provider,
                                const QString &locale, bool redact);

} // namespace AIThreatAnalyzer

} // namespace Nimbral
