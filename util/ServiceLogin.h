#pragma once

#include <QString>

// Logins of the upload services. The user name is kept in setting "<service> User"; the
// password only in the process's secret store (platform/SecretStore.h), never in the
// settings. A password left in setting "<service> Pass" by an older version (rotated
// form) is still read, and moved into the secret store on that first read.

// Gives back the stored user name and password (either pointer may be null); true when
// both are non-empty. Without a secret store that answers, no password is found.
bool LoadServiceLogin(const QString& service, QString* user, QString* password);

// Stores the login; an empty user name or password clears it, so saving two empty texts
// forgets the login. False when anything could not be stored as asked. A password that no
// secret store took (none answers, or it refused) is not remembered anywhere, and a password
// left by an older version in the settings stays there: it is deleted only once the new one
// is in the store.
bool SaveServiceLogin(const QString& service, const QString& user, const QString& password);

// The rotation of the older stored form: '!'..'O' and 'P'..'~' swap places, all other
// characters stay. Its own inverse.
QString RotateLegacyPassword(const QString& text);
