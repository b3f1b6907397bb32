#pragma once
// A secret (a password) held in a buffer of its own: the text is copied in, never shared
// with the caller's string, and its characters are overwritten with zeros in that very
// buffer when it is replaced, wiped or goes. Copies handed out (ToUtf8) are the caller's to
// wipe (WipeBytes).
#include <QByteArray>
#include <QString>
#include <QStringView>

class CSecretText {
public:
    CSecretText() = default;
    ~CSecretText();
    CSecretText(const CSecretText&) = delete;
    CSecretText& operator=(const CSecretText&) = delete;

    // Wipes the held text, then copies the new one into a fresh buffer.
    void Set(QStringView text);
    // Zeros the held characters in place; the buffer stays allocated and empty.
    void Wipe();

    bool IsEmpty() const { return m_text.isEmpty(); }
    QStringView View() const { return m_text; }
    QByteArray ToUtf8() const { return QStringView(m_text).toUtf8(); }

private:
    QString m_text;
};

// Zeros the bytes in the array's own buffer (never a detached copy) and empties it, keeping
// the buffer. A buffer shared with another array is only let go: it is not this array's to
// overwrite.
void WipeBytes(QByteArray& bytes);
