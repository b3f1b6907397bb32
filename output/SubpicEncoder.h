#pragma once
// DVD sub-picture units: 32-bit pictures quantised to four colours, run-length coded per
// field, with their display control sequences.

#include <cstdint>
#include <memory>
#include <vector>

// A doubly linked chain of values; the base of the sub-picture classes.
class LLinkedList {
public:
    LLinkedList() = default;
    explicit LLinkedList(uint32_t value) : m_value(value) {}
    LLinkedList(const LLinkedList&) = delete;
    LLinkedList& operator=(const LLinkedList&) = delete;
    virtual ~LLinkedList() = default;

    virtual uint32_t GetValue() const { return m_value; }
    virtual void SetValue(uint32_t value) { m_value = value; }
    // 0 when this element or one after it holds the value, else -1.
    virtual int Search(uint32_t value) const;
    virtual LLinkedList* Prev() const { return m_prev; }
    virtual LLinkedList* Next() const { return m_next; }
    virtual LLinkedList* First();
    virtual LLinkedList* Last();
    // Links a whole chain in after (or before) this element.
    virtual void Insert(LLinkedList* chain, bool after);
    // Links one element in after the last one.
    virtual void Append(LLinkedList* element);
    // Elements from this one to the end, this one included.
    virtual int CountFrom() const;
    virtual int CountBefore() const;
    // Unsigned comparison of the values; 0 for null or equal, 1 larger, -1 smaller.
    virtual int Compare(const LLinkedList* other) const;

    // Deletes every element of the chain `any` belongs to, from its first one.
    static void FreeChain(LLinkedList* any);

private:
    LLinkedList* m_prev = nullptr;
    LLinkedList* m_next = nullptr;
    uint32_t m_value = 0;
};

struct ChainDeleter {
    void operator()(LLinkedList* p) const { LLinkedList::FreeChain(p); }
};

// One display command.
class LSubpicCmd : public LLinkedList {
public:
    // Parameter bytes of the commands that take some.
    struct LParam {
        uint8_t bytes[6] = {};
        int count = 0;
    };
    enum Type : uint8_t {
        kForcedStart = 0x00,
        kStart = 0x01,
        kStop = 0x02,
        kColour = 0x03,
        kContrast = 0x04,
        kArea = 0x05,
        kFieldOffsets = 0x06,
        kUnset = 0xFF,
    };
    LSubpicCmd() = default;
    LSubpicCmd(uint8_t type, const LParam& param) : m_type(type), m_param(param) {}

    uint8_t GetType() const { return m_type; }
    const LParam& GetParam() const { return m_param; }
    int Size() const { return 1 + m_param.count; }

private:
    uint8_t m_type = kUnset;
    LParam m_param;
};

// One display control sequence: a delay in 90000/1024 Hz ticks and its commands.
class LSubpicCmds : public LLinkedList {
public:
    explicit LSubpicCmds(uint16_t delay) : m_delay(delay) {}
    uint16_t GetDelay() const { return m_delay; }
    void Add(uint8_t type, LSubpicCmd::LParam param = {});
    LSubpicCmd* Commands() const { return m_cmds.get(); }
    // Delay, next offset, commands and the end mark.
    int Size() const;

private:
    uint16_t m_delay;
    std::unique_ptr<LSubpicCmd, ChainDeleter> m_cmds;
};

class LDvdSubpic : public LLinkedList {
public:
    static constexpr uint8_t kUnsetNibble = 255;

    // Quantises a 32-bit bottom-up picture (rows width x 4 apart) to the nearest of the four
    // reference colours (0xBBGGRR), ties to the lower index, cut to 720 wide and 572 (PAL)
    // or 478 (NTSC) high, dropping the first rows in memory.
    LDvdSubpic(const uint8_t* picture, bool pal, int width, int height, const uint32_t colours[4], int x, int y,
               double start);

    void SetEnd(double end) { m_end = end; }
    void SetColours(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3);
    void SetContrasts(uint8_t k0, uint8_t k1, uint8_t k2, uint8_t k3);

    bool IsPal() const { return m_pal; }
    int Width() const { return m_w; }
    int Height() const { return m_h; }
    int X() const { return m_x; }
    int Y() const { return m_y; }
    double Start() const { return m_start; }
    double End() const { return m_end; }
    bool StartUnknown() const { return m_startUnknown; }
    const uint8_t* Colours() const { return m_c; }
    const uint8_t* Contrasts() const { return m_k; }
    // Colour indices 0..3, top row first.
    const std::vector<uint8_t>& Pixels() const { return m_pixels; }
    // A ready-made list of control sequences, or null: built by the encoder.
    LSubpicCmds* ReadyCommands() const { return m_ready.get(); }

private:
    bool m_pal;
    int m_w, m_h, m_x, m_y;
    double m_start;
    double m_end = -1.0;
    bool m_startUnknown;
    uint32_t m_ref[4];
    uint8_t m_c[4] = {kUnsetNibble, kUnsetNibble, kUnsetNibble, kUnsetNibble};
    uint8_t m_k[4] = {kUnsetNibble, kUnsetNibble, kUnsetNibble, kUnsetNibble};
    std::vector<uint8_t> m_pixels;
    std::unique_ptr<LSubpicCmds, ChainDeleter> m_ready;
};

// x below 0 becomes 0; y below 0 becomes 2 with the height reduced by 2. Null when no row
// is left.
std::unique_ptr<LDvdSubpic> CreateSubpic(const uint8_t* picture, bool pal, int width, int height, uint32_t c0,
                                         uint32_t c1, uint32_t c2, uint32_t c3, int x, int y, double start);

enum SubpicError : int {
    kSubpicNull = -108,
    kSubpicTooBig = -221,
    kSubpicLineTooLong = -222,
};
constexpr int kSubpicBufferBytes = 53228;
constexpr int kSubpicUnitLimit = 53220;

// Codes one unit (with an 8-byte 27 MHz start time ahead of it when asked and known).
// 0 on success with the bytes used in `size`, else a SubpicError.
int EncodeSubpicUnit(const LDvdSubpic* subpic, std::vector<uint8_t>& out, int& size, bool timePrefix);
