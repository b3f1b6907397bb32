// A plug-in library of every output kind (exporters, uploaders, a burn driver) that says what
// the fuzz input says. The target hands it the input with FuzzSetScript before the program's
// managers load it; the library reads, in order:
//   exporters: the count claimed, how many indices make an object (the first 0 to 3); for
//     each: its name, the format count claimed and up to four format texts (description and
//     extension), the option count claimed and up to 40 records (reported as their number
//     unless the claim is one the program must refuse), the resolution warning;
//   uploaders: the count claimed, how many make an object; for each: its name, error text,
//     two addresses and the two limits;
//   the burn driver's name (up to 300 bytes, ended or not).
// A text flagged so fills the caller's whole buffer without an end. The objects stay the
// library's until the next script, so that nothing the program keeps or never releases is lost.
#include "fuzz/InputReader.h"
#include "fuzz/SettingRecordReader.h"

#include "output/Exporter.h"
#include "output/ExporterMgr.h"
#include "output/Uploader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMaxRecords = 40;
constexpr int64_t kArrayBudget = 50000;

struct Text {
    std::string bytes;
    bool unended = false;

    static Text Read(InputReader& in)
    {
        Text text;
        text.unended = in.Byte() & 1;
        text.bytes = std::string(in.Text());
        return text;
    }
    void Fill(char* buffer, int size) const
    {
        if (!buffer || size <= 0)
            return;
        const size_t n = std::min(bytes.size(), size_t(size));
        std::memcpy(buffer, bytes.data(), n);
        if (unended)
            std::memset(buffer + n, 'x', size_t(size) - n);
        else if (n < size_t(size))
            buffer[n] = 0;
    }
};

class FuzzExporter final : public IExporter {
public:
    explicit FuzzExporter(InputReader& in, int64_t& budget)
    {
        m_name = Text::Read(in);
        m_formatCount = in.Int();
        for (int i = 0; i < 4; ++i)
            m_formats.push_back({Text::Read(in), Text::Read(in)});
        m_optionCount = in.Int();
        m_options.resize(size_t(std::clamp(m_optionCount, 0, kMaxRecords)));
        for (CEffectSetting& record : m_options)
            fuzzrecords::ReadRecord(in, record, budget);
        m_warning = in.Int();
    }
    void Release() override { m_released = true; }
    void GetName(char* buffer, int size) override { m_name.Fill(buffer, size); }
    int GetFormatCount() override { return m_formatCount; }
    void GetFormatDescription(int index, char* buffer, int size) override { Format(index).first.Fill(buffer, size); }
    void GetFormatExtension(int index, char* buffer, int size) override { Format(index).second.Fill(buffer, size); }
    // The records it has, or a count the program must refuse unread (below 0 or above what it
    // uses): an array's real length is the library's own, so only those lies can be told.
    CEffectSetting* GetOptions(int* count) override
    {
        const bool refused = m_optionCount < 0 || m_optionCount > CExporterMgr::kMaxOptions;
        *count = refused ? m_optionCount : int(m_options.size());
        return m_options.empty() ? nullptr : m_options.data();
    }
    int GetResolutionWarning() override { return m_warning; }
    IEncodeEngine* CreateEngine(IVideoSrc*, IAudioSrc*, const char*, const char*) override { return nullptr; }

private:
    const std::pair<Text, Text>& Format(int index) const { return m_formats[size_t(index) % m_formats.size()]; }

    Text m_name;
    int m_formatCount = 0;
    std::vector<std::pair<Text, Text>> m_formats;
    int m_optionCount = 0;
    std::vector<CEffectSetting> m_options;
    int m_warning = 0;
    bool m_released = false;
};

class FuzzUploader final : public IUploader {
public:
    explicit FuzzUploader(InputReader& in)
    {
        m_name = Text::Read(in);
        m_error = Text::Read(in);
        m_addresses[0] = Text::Read(in);
        m_addresses[1] = Text::Read(in);
        m_maxSize = uint64_t(uint32_t(in.Int())) << (in.Byte() & 31);
        m_maxLength = uint64_t(uint32_t(in.Int()));
    }
    void Release() override {}
    void GetName(char* buffer, int size) override { m_name.Fill(buffer, size); }
    int Upload(const char*, const char*, const char*, IProgress*) override { return 2; }
    void GetErrorText(char* buffer, int size) override { m_error.Fill(buffer, size); }
    void GetAddress(int kind, char* buffer, int size) override { m_addresses[kind == kAddressService].Fill(buffer, size); }
    uint64_t GetMaxFileSize() override { return m_maxSize; }
    uint64_t GetMaxLength() override { return m_maxLength; }

private:
    Text m_name;
    Text m_error;
    Text m_addresses[2];
    uint64_t m_maxSize = 0;
    uint64_t m_maxLength = 0;
};

struct Script {
    int exportersClaimed = 0;
    std::vector<std::unique_ptr<FuzzExporter>> exporters;
    int uploadersClaimed = 0;
    std::vector<std::unique_ptr<FuzzUploader>> uploaders;
    char driverName[300] = {};
};

Script& Current()
{
    static Script script;
    return script;
}

} // namespace

QUILLARY_EXPORTER_EXPORT void FuzzSetScript(const uint8_t* data, size_t size)
{
    Script& script = Current();
    script = Script();
    InputReader in(data, size);
    int64_t budget = kArrayBudget;
    script.exportersClaimed = in.Int();
    for (int i = in.Byte() % 4; i > 0; --i)
        script.exporters.push_back(std::make_unique<FuzzExporter>(in, budget));
    script.uploadersClaimed = in.Int();
    for (int i = in.Byte() % 4; i > 0; --i)
        script.uploaders.push_back(std::make_unique<FuzzUploader>(in));
    const Text driver = Text::Read(in);
    driver.Fill(script.driverName, int(sizeof script.driverName));
}

QUILLARY_EXPORTER_EXPORT int GetNumExporters()
{
    return Current().exportersClaimed;
}

QUILLARY_EXPORTER_EXPORT IExporter* CreateExporter(int index)
{
    auto& made = Current().exporters;
    return index >= 0 && size_t(index) < made.size() ? made[size_t(index)].get() : nullptr;
}

QUILLARY_EXPORTER_EXPORT int GetNumUploaders()
{
    return Current().uploadersClaimed;
}

QUILLARY_EXPORTER_EXPORT IUploader* CreateUploader(int index)
{
    auto& made = Current().uploaders;
    return index >= 0 && size_t(index) < made.size() ? made[size_t(index)].get() : nullptr;
}

QUILLARY_EXPORTER_EXPORT const char* GetDriverName()
{
    return Current().driverName;
}

QUILLARY_EXPORTER_EXPORT void* BurnCreate()
{
    return nullptr;
}
