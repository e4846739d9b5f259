/*
 * Keeps at most one translator for Qt's own texts installed in the application. apply swaps it for
 * the translator of a new language code, and the destructor takes it out again.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace Nimbral {

QtTranslations::QtTranslations(QObject *parent) : QObject(parent) {}

QtTranslations::~QtTranslations()
{
    // The translator is a child of this object and is freed along with it; it only has to be taken
    // out of the application's list.
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator);
}

bool QtTranslations::apply(const QString &code)
{
    // Asking again for the code in force answers whether that earlier call installed a translator.
    if (code == m_code)
        return m_translator != nullptr;
    // The code is recorded before anything is loaded, so a repeated call with a code that failed
    // answers false at once and does not load again.
    m_code = code;
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator);
        delete m_translator;
        m_translator = nullptr;
    }
    if (code.isEmpty() || code == QLatin1String("en"))
        return false;
    auto *translator = new QTranslator(this);
    // Reads e.g. qtbase_es from Qt's translations folder; a missing file or a refused install
    // deletes the translator and leaves Qt's English.
    if (!translator->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    m_translator = translator;
    return true;
}

} // namespace Nimbral
