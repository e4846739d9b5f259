/*
 * Turns the platform's accessibility on for the lifetime of a ReaderListening object and off again
 * when it is destroyed, if the platform has any.
 */
#include "ReaderListening.h"

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace Nimbral::Test {

ReaderListening::ReaderListening() : m_platform(QGuiApplicationPrivate::platformIntegration()->accessibility())
{
    if (m_platform)
        m_platform->setActive(true);
}

ReaderListening::~ReaderListening()
{
    if (m_platform)
        m_platform->setActive(false);
}

} // namespace Nimbral::Test
