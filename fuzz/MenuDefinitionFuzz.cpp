// Menu and toolbar definition parsing: whatever is accepted is a well-formed template.
#include "controls/MenuDefinition.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto items = ParseMenuDefinition(bytes)) {
        // Replay the end flags: every level closes exactly once, the last item closes the top.
        std::size_t depth = 1;
        std::vector<bool> ended{false};
        for (std::size_t i = 0; i < items->size(); ++i) {
            if (depth == 0)
                std::abort();
            const MenuTemplateItem& item = (*items)[i];
            if (item.flags & MF_POPUP) {
                if (item.flags & MF_END)
                    ended.back() = true;
                ended.push_back(false);
                ++depth;
            } else if (item.flags & MF_END) {
                do {
                    ended.pop_back();
                    --depth;
                } while (depth > 0 && ended.back());
            }
        }
        if (depth != 0)
            std::abort();
    }
    if (const auto buttons = ParseToolbarDefinition(bytes))
        for (int b : *buttons)
            if (b < 0 || b > 0xFFFF)
                std::abort();
    return 0;
}
