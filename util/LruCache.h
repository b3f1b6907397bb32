#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

// The whole 16-byte key of a file, and its hash for the file caches' maps.
using CFileKey = std::array<std::uint8_t, 16>;
struct CFileKeyHash {
    std::size_t operator()(const CFileKey& key) const
    {
        std::size_t hash = 0;
        for (std::size_t i = 0; i < sizeof hash; ++i)
            hash = hash << 8 | key[i];
        return hash;
    }
};

// The 16-byte cache key of a file: the MD5 of the path's UTF-8 bytes followed by the file's
// size, modification and status change times to the nanosecond, device and inode, so that a
// file replaced or rewritten on disk gets a new key. Empty when the file's status cannot be read.
std::optional<CFileKey> MakeFileKey(const QString& path);

// The 32-bit form of the file key: its first 4 bytes, little-endian.
std::optional<std::uint32_t> MakeFileKey32(const QString& path);

// The first 4 bytes of a digest as a little-endian 32-bit key.
inline std::uint32_t KeyFromDigest(const std::array<std::uint8_t, 16>& digest)
{
    return static_cast<std::uint32_t>(digest[0]) | static_cast<std::uint32_t>(digest[1]) << 8
        | static_cast<std::uint32_t>(digest[2]) << 16 | static_cast<std::uint32_t>(digest[3]) << 24;
}

// A thread-safe least-recently-used cache of values keyed by a key that the derived class makes
// from its input (32 bits unless another key type is given; the file caches key on the whole
// file key, so that two files never share a value). Values are shared: one handed out stays
// valid for its holder even when other threads' insertions evict it from the cache; it is
// freed when the last holder lets go.
template <class Value, class Key = std::uint32_t, class KeyHash = std::hash<Key>>
class CLruCache {
public:
    using ValuePtr = std::shared_ptr<Value>;

    explicit CLruCache(int capacity)
        : m_capacity(capacity < 1 ? 1 : static_cast<std::size_t>(capacity))
    {
    }
    virtual ~CLruCache() = default;

    CLruCache(const CLruCache&) = delete;
    CLruCache& operator=(const CLruCache&) = delete;

    // The cached value, or a newly created and inserted one; null when the input has no key or
    // the value cannot be created (nothing is cached then, so the next call tries again).
    ValuePtr Get(const QString& input)
    {
        const std::optional<Key> key = MakeKey(input);
        if (!key)
            return nullptr;
        if (ValuePtr found = Lookup(*key))
            return found;
        ValuePtr value = Create(input); // outside the lock: values may be slow to make
        if (value)
            InsertKey(*key, value);
        return value;
    }

    // The cached value without creating one.
    ValuePtr Find(const QString& input)
    {
        const std::optional<Key> key = MakeKey(input);
        return key ? Lookup(*key) : nullptr;
    }

    // Puts the value in the cache as the newest, replacing a value held under the same key.
    // Without a key the value is not kept.
    void Insert(const QString& input, ValuePtr value)
    {
        if (!value)
            return;
        if (const std::optional<Key> key = MakeKey(input))
            InsertKey(*key, std::move(value));
    }

    // Lets go of every held value and empties the cache.
    void RemoveAll()
    {
        std::list<Node> released;
        {
            std::lock_guard lock(m_mutex);
            released.swap(m_list);
            m_map.clear();
        }
    }

    int Count() const
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_list.size());
    }

    int Capacity() const { return static_cast<int>(m_capacity); }

protected:
    // The key of an input, empty when the input cannot be cached.
    virtual std::optional<Key> MakeKey(const QString& input) = 0;
    // Builds the value for an input; null on failure.
    virtual ValuePtr Create(const QString& input) = 0;

private:
    struct Node {
        Key key;
        ValuePtr value;
    };
    using NodeIt = typename std::list<Node>::iterator;

    ValuePtr Lookup(const Key& key)
    {
        std::lock_guard lock(m_mutex);
        const auto hit = m_map.find(key);
        if (hit == m_map.end())
            return nullptr;
        if (hit->second != m_list.begin())
            m_list.splice(m_list.begin(), m_list, hit->second);
        return hit->second->value;
    }

    void InsertKey(const Key& key, ValuePtr value)
    {
        ValuePtr released; // values leaving the cache are let go outside the lock
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto existing = m_map.find(key);
        if (existing != m_map.end()) {
            released = std::exchange(existing->second->value, std::move(value));
            m_list.splice(m_list.begin(), m_list, existing->second);
            return; // lock_guard is destroyed before released
        }
        m_list.push_front(Node{key, std::move(value)});
        m_map.emplace(key, m_list.begin());
        if (m_list.size() > m_capacity) {
            Node& oldest = m_list.back();
            m_map.erase(oldest.key);
            released = std::move(oldest.value);
            m_list.pop_back();
        }
    }

    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::list<Node> m_list; // newest first
    std::unordered_map<Key, NodeIt, KeyHash> m_map;
};
