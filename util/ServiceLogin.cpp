/*
 * Loads and saves service logins, with the user name in the settings and the password in the
 * secret store. Both directions also handle an older rotated password in the settings: loading
 * tries to move it to the store, and saving deletes it.
 */
#include "util/ServiceLogin.h"

#include "platform/SecretStore.h"
#include "util/Settings.h"

namespace {

const QString kSection = QStringLiteral("Settings");

QString UserKey(const QString& service)
{
    return QStringLiteral("%1 User").arg(service);
}

QString PassKey(const QString& service)
{
    return QStringLiteral("%1 Pass").arg(service);
}

// Reads the password of a service, moving an older value from the settings into the store.
QString ReadPassword(const QString& service)
{
    const auto store = platform::CurrentSecretStore();
    const QString legacy = GetSettingString(PassKey(service));
    if (!legacy.isEmpty()) {
        // The older value wins over whatever the store holds. If the store is absent or refuses
        // the write, the setting stays and the next load tries again; the password is returned
        // either way.
        const QString password = RotateLegacyPassword(legacy);
        if (store && store->Write(PassKey(service), password) == platform::SecretStore::Result::Ok)
            DeleteProfileValue(kSection, PassKey(service));
        return password;
    }
    QString password;
    if (!store || store->Read(PassKey(service), password) != platform::SecretStore::Result::Ok)
        password.clear();
    return password;
}

} // namespace

QString RotateLegacyPassword(const QString& text)
{
    QString out = text;
    for (QChar& ch : out) {
        // Each range holds 47 characters, so adding or subtracting 47 swaps them: 'A' (65) becomes
        // 'p' (112), and 'p' becomes 'A' again.
        const char16_t c = ch.unicode();
        if (c >= u'!' && c <= u'O')
            ch = QChar(char16_t(c + 47));
        else if (c >= u'P' && c <= u'~')
            ch = QChar(char16_t(c - 47));
    }
    return out;
}

bool LoadServiceLogin(const QString& service, QString* user, QString* password)
{
    const QString name = GetSettingString(UserKey(service));
    // Fetched even when the caller passes no password pointer, since the return value depends on
    // it.
    const QString secret = ReadPassword(service);
    if (user)
        *user = name;
    if (password)
        *password = secret;
    return !name.isEmpty() && !secret.isEmpty();
}

bool SaveServiceLogin(const QString& service, const QString& user, const QString& password)
{
    // Written before the password, so a false result can still leave the new user name stored.
    bool ok = WriteSettingString(UserKey(service), user.isNull() ? QString(QLatin1String("")) : user);
    using Result = platform::SecretStore::Result;
    const auto store = platform::CurrentSecretStore();
    const bool hasLegacy = !GetSettingString(PassKey(service)).isEmpty();
    if (password.isEmpty()) {
        // Forgetting: the older value goes whether or not a store answers.
        if (hasLegacy)
            ok = DeleteProfileValue(kSection, PassKey(service)) && ok;
        if (!store)
            return false;
        const Result result = store->Remove(PassKey(service));
        // NotFound counts as success because the aim is only that no password remains.
        return (result == Result::Ok || result == Result::NotFound) && ok;
    }
    // The older value is the only copy of a password until the new one is safely stored.
    if (!store || store->Write(PassKey(service), password) != Result::Ok)
        return false;
    if (hasLegacy)
        ok = DeleteProfileValue(kSection, PassKey(service)) && ok;
    return ok;
}
