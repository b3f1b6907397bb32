#include "util/SecretText.h"

#include <algorithm>

CSecretText::~CSecretText()
{
    Wipe();
}

void CSecretText::Set(QStringView text)
{
    Wipe();
    // A buffer of its own: assigning a QString would only share the caller's.
    m_text = QString(text.data(), text.size());
}

void CSecretText::Wipe()
{
    // The text is never shared, so data() writes into the held buffer.
    if (m_text.isDetached() && !m_text.isEmpty())
        std::fill_n(m_text.data(), m_text.size(), QChar(0));
    // resize keeps the buffer, so nothing with the text in it is freed.
    m_text.resize(0);
}

void WipeBytes(QByteArray& bytes)
{
    if (bytes.isDetached() && !bytes.isEmpty())
        std::fill_n(bytes.data(), bytes.size(), '\0');
    // resize keeps the buffer: it is freed, zeroed, with the array.
    bytes.resize(0);
}
