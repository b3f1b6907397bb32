#pragma once

#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

// Stored passwords, kept out of the settings. Every call blocks until the store answered.
class SecretStore {
public:
    enum class Result {
        Ok,
        NotFound,    // read or remove of a key that holds nothing
        Unavailable, // no secret service answered: nothing is remembered
        Failed,      // the service answered with an error (access denied, ...)
    };

    virtual ~SecretStore() = default;

    virtual Result Read(const QString& key, QString& secret) = 0;
    virtual Result Write(const QString& key, const QString& secret) = 0;
    virtual Result Remove(const QString& key) = 0;
};

// The desktop keyring (secret service). The calls run the keyring's asynchronous jobs to
// completion in a local event loop; a job that does not finish within the time-out
// counts as an unavailable service. Never falls back to storing secrets in a file.
class KeyringSecretStore final : public SecretStore {
public:
    explicit KeyringSecretStore(QString service,
                                std::chrono::milliseconds timeout = std::chrono::seconds(30));

    Result Read(const QString& key, QString& secret) override;
    Result Write(const QString& key, const QString& secret) override;
    Result Remove(const QString& key) override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};

// Process-local store for tests; optionally behaves like a missing service.
class MemorySecretStore final : public SecretStore {
public:
    explicit MemorySecretStore(bool available = true) : m_available(available) {}

    Result Read(const QString& key, QString& secret) override;
    Result Write(const QString& key, const QString& secret) override;
    Result Remove(const QString& key) override;

    void SetAvailable(bool available);
    bool Contains(const QString& key) const;
    std::size_t Count() const;

private:
    mutable std::mutex m_lock;
    bool m_available;
    std::map<QString, QString> m_secrets;
};

// The process-wide store. The program installs the keyring at start-up; tests install a
// fake. Null until installed: then no login is remembered.
std::shared_ptr<SecretStore> CurrentSecretStore();
std::shared_ptr<SecretStore> SetCurrentSecretStore(std::shared_ptr<SecretStore> store);

} // namespace platform
