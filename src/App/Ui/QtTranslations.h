#pragma once

#include <QObject>
#include <QString>

class QTranslator;

namespace Nimbral {

// Qt's own texts in the interface language: the pickers' and standard
// buttons' labels ("Cancel", "Open", "All Files") come from Qt, not from our
// string tables, and are read from the translations Qt ships.
class QtTranslations : public QObject {
    Q_OBJECT

public:
    explicit QtTranslations(QObject *parent = nullptr);
    ~QtTranslations() override;

    // Installs Qt's texts for a language code ("es"); English, or a language
    // Qt has no texts for, leaves Qt's own English. Answers whether a
    // translation is installed.
    bool apply(const QString &code);
    QString code() const { return m_code; }

private:
    QTranslator *m_translator = nullptr;
    QString m_code;
};

} // namespace Nimbral
