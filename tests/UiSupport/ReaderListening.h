#pragma once

class QPlatformAccessibility;

namespace Nimbral::Test {

// A screen reader listens while one lives, as the desktop's accessibility
// bus says of one: the app sends its accessibility events (focus included)
// and keeps for the reader what it may still ask about.
class ReaderListening {
public:
    ReaderListening();
    ~ReaderListening();
    ReaderListening(const ReaderListening &) = delete;
    ReaderListening &operator=(const ReaderListening &) = delete;

    // False where the platform has no accessibility to turn on.
    bool listening() const { return m_platform != nullptr; }

private:
    QPlatformAccessibility *m_platform;
};

} // namespace Nimbral::Test
