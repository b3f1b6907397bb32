#pragma once
// The client side of the frame server's conversation, as the external encoder's plug-in
// speaks it: for the frame server's tests and the stand-in encoder program.
#include "output/Ipc.h"
#include "output/WireBytes.h"

#include <vector>

namespace framerequest {

constexpr uint32_t kPayloadSize = 2000000;
constexpr int kEnded = -2;

// Sends one request (kind, a, b) under the message code `code` (which the server does not
// read); the answer's code with its payload in `answer`, or kEnded when the exchange has
// ended.
inline int Ask(CIPC& c, int32_t kind, int32_t a, int32_t b, std::vector<uint8_t>& answer, int code = 0)
{
    uint8_t request[12];
    PutLE32(request, static_cast<uint32_t>(kind));
    PutLE32(request + 4, static_cast<uint32_t>(a));
    PutLE32(request + 8, static_cast<uint32_t>(b));
    if (c.Send(request, sizeof request, code) != 1)
        return kEnded;
    answer.assign(kPayloadSize, 0);
    uint32_t length = kPayloadSize;
    const int answerCode = c.Receive(answer.data(), &length);
    answer.resize(answerCode < 0 ? 0 : length);
    return answerCode < 0 ? kEnded : answerCode;
}

} // namespace framerequest
