#pragma once
// The frame-serving channel: one shared block that carries one message at a time between
// a server process (which creates it) and a client process (which opens it), and five
// events that hand the block back and forth. Both sides use this class.
//
// Block layout (a wire format, little-endian): +0 u32 sender process id, +4 i32 message
// code, +8 u32 payload length, +12 the payload (payload size bytes).
//
// Events: "client sent", "server sent", "client received", "server received" reset
// themselves as a wait returns; "abort" stays set for good. They live in a second shared
// block named after the channel, so that two channels never take each other's signals.
// Both blocks are created for the user only (mode 0600) and exclusively by the server,
// which removes their names on close; a channel whose server still runs cannot be created
// again. A conversation alternates strictly: the client sends
// a request, the server receives it and sends the answer, the client receives it.
//
// Waits have no time-out, but a side also stops waiting (as if aborted) once the peer's
// process has ended. Each side uses its channel from one thread; Abort may come from any.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class CIPC {
public:
    static constexpr uint32_t kHeaderSize = 12;
    enum EventIndex : int {
        kDoneClientSent = 0,
        kDoneServerSent = 1,
        kDoneClientReceived = 2,
        kDoneServerReceived = 3,
        kAbortEvent = 4,
        kEventCount = 5,
    };

    CIPC() = default;
    virtual ~CIPC();
    CIPC(const CIPC&) = delete;
    CIPC& operator=(const CIPC&) = delete;

    // The server creates the channel for payloads of up to payloadSize bytes; the client
    // opens the existing one (which must be the user's own and at least that large).
    // 1 on success, 0 when the block or its events cannot be created or opened.
    int Open(const char* name, uint32_t payloadSize, bool server);
    // Sends a message (null data sends length 0) and waits until the peer took it: 1 then,
    // 0 when the exchange was aborted. A length above the payload size is refused with 0
    // and nothing is sent.
    int Send(const void* data, uint32_t length, int code);
    // Waits for the peer's message: its code, or -1 when aborted (or the message is the
    // process's own). Copies at most *length bytes of payload into buffer; *length then
    // holds the message's whole payload length. A peer may send -1 as a code too: callers
    // that must tell the two apart use ReceiveMessage.
    int Receive(void* buffer, uint32_t* length);
    // As Receive, but empty when the exchange has ended; otherwise the message's code,
    // whatever its value.
    std::optional<int> ReceiveMessage(void* buffer, uint32_t* length);
    // Ends every wait on both sides, now and later.
    void Abort();

    bool IsOpen() const { return m_view != nullptr; }
    uint32_t GetPayloadSize() const { return m_payloadSize; }

    // Removes the shared objects of this user's channels whose server has ended without
    // closing them (its process was killed); the number of channels removed. Those of a
    // running server, and any of another user, are left alone.
    static int RemoveStaleChannels();

    // Name of a shared object of the channel: private to the user, '/' free and short
    // enough for the system, whatever the channel name.
    static std::string SharedName(const std::string& name, const char* suffix);

private:
    struct SyncBlock;

    void Close();
    // Removes the names of a channel whose server has ended without closing it. A channel
    // whose server still runs, or one of another user, is left alone.
    void RemoveStaleChannel();
    bool CreateSync();
    bool OpenSync();
    void SetEvent(int event);
    // True when `event` ended the wait (and was reset); false on abort or a dead peer.
    bool WaitEvent(int event);

    bool m_server = false;
    int32_t m_pid = 0;
    uint32_t m_payloadSize = 0;
    std::string m_name;
    std::string m_syncName;
    int m_fd = -1;
    int m_syncFd = -1;
    uint8_t* m_view = nullptr;
    size_t m_viewSize = 0;
    SyncBlock* m_sync = nullptr;
};
