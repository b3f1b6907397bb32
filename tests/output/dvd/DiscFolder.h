#pragma once
// Disc folders for the tests: short clips made with the program's own DVD encoder, and a
// viewer that plays a folder with libdvdnav and notes every cell it enters.

#include "output/McMpgEngine.h"
#include "output/dvd/DvdLayout.h"

#include "tests/output/SyntheticSources.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <dvdnav/dvdnav.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace discfolder {

// PAL clips with sound as the DVD encoder writes them, made once per length and kept
// while the tests run.
inline QString Clip(int seconds)
{
    static QTemporaryDir dir;
    static std::map<int, QString> made;
    auto it = made.find(seconds);
    if (it != made.end())
        return it->second;
    const QString path = dir.filePath(QStringLiteral("clip%1.mpg").arg(seconds));
    synth::FrameSource video(720, 576, 25.0, 25 * seconds);
    synth::ToneSource audio(seconds);
    CMcMpgEngine engine;
    engine.SetFormat(0, 1, 0);
    const bool done = engine.Encode(&video, &audio, nullptr, QFile::encodeName(path).constData(), nullptr) == kEncodeDone;
    return made[seconds] = done ? path : QString();
}

// A title clip holds up to this many one-second chapters.
constexpr int kTitleSeconds = 3;

// What libdvdread and libdvdnav complain about, but for a folder not being a drive and
// the missing decryption library.
struct LogSink {
    std::vector<std::string> lines;
    static bool AboutTheDrive(const std::string& line)
    {
        for (const char* s : {"Encrypted DVD support", "device name", "name block", "dvd_read_name"})
            if (line.find(s) != std::string::npos)
                return true;
        return false;
    }
    static void Log(void* self, dvd_logger_level_t level, const char* fmt, va_list args)
    {
        if (level == DVD_LOGGER_LEVEL_DEBUG || level == DVD_LOGGER_LEVEL_INFO)
            return;
        char text[1024];
        vsnprintf(text, sizeof text, fmt, args);
        if (!AboutTheDrive(text))
            static_cast<LogSink*>(self)->lines.emplace_back(text);
    }
    static void NavLog(void* self, dvdnav_logger_level_t level, const char* fmt, va_list args)
    {
        if (level == DVDNAV_LOGGER_LEVEL_DEBUG || level == DVDNAV_LOGGER_LEVEL_INFO)
            return;
        char text[1024];
        vsnprintf(text, sizeof text, fmt, args);
        if (!AboutTheDrive(text))
            static_cast<LogSink*>(self)->lines.emplace_back(text);
    }
};

struct DvdReaderCloser {
    void operator()(dvd_reader_t* d) const { DVDClose(d); }
};
struct IfoCloser {
    void operator()(ifo_handle_t* i) const { ifoClose(i); }
};
struct DvdnavCloser {
    void operator()(dvdnav_t* n) const { dvdnav_close(n); }
};

// A disc folder or image opened by libdvdread as a player opens it, with its video
// manager's information and its first title set's; what the library complains of is in log.
struct Reader {
    explicit Reader(const QString& disc)
    {
        static const dvd_logger_cb cb{&LogSink::Log};
        dvd.reset(DVDOpen2(&log, &cb, QFile::encodeName(disc).constData()));
        if (dvd) {
            vmg.reset(ifoOpen(dvd.get(), 0));
            vts.reset(ifoOpen(dvd.get(), 1));
        }
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    LogSink log;
    std::unique_ptr<dvd_reader_t, DvdReaderCloser> dvd;
    std::unique_ptr<ifo_handle_t, IfoCloser> vmg;
    std::unique_ptr<ifo_handle_t, IfoCloser> vts;
};

// Plays a disc folder as a viewer would and writes down each cell it enters: "page k"
// (menu VOB k), "title t.c" (title t, chapter c), and how playing ended.
class Viewer {
public:
    enum class Ending { kStill, kStop, kEnough, kStuck };
    friend void PrintTo(Ending e, std::ostream* os)
    {
        const char* names[] = {"still", "stop", "enough", "stuck"};
        *os << names[int(e)];
    }

    explicit Viewer(const QString& folder)
    {
        static const dvdnav_logger_cb cb{&LogSink::NavLog};
        dvdnav_t* nav = nullptr;
        if (dvdnav_open2(&nav, &log, &cb, QFile::encodeName(folder).constData()) == DVDNAV_STATUS_OK)
            m_nav.reset(nav);
    }

    dvdnav_t* Nav() const { return m_nav.get(); }

    // Plays until a still that waits for a button, the end of the disc, `places` more cells
    // noted, or too many blocks.
    Ending Play(size_t places = 64)
    {
        const size_t until = trace.size() + places;
        uint8_t block[DVD_VIDEO_LB_LEN];
        for (int n = 0; n < 200000; ++n) {
            int32_t event = 0, len = 0;
            if (dvdnav_get_next_block(m_nav.get(), block, &event, &len) != DVDNAV_STATUS_OK) {
                trace.push_back(std::string("error: ") + dvdnav_err_to_string(m_nav.get()));
                return Ending::kStuck;
            }
            switch (event) {
            case DVDNAV_CELL_CHANGE: m_newCell = true; break;
            case DVDNAV_BLOCK_OK: Keep(block, len); break;
            case DVDNAV_NAV_PACKET:
                Keep(block, len);
                if (m_newCell) {
                    m_newCell = false;
                    trace.push_back(Place());
                    if (trace.size() >= until)
                        return Ending::kEnough;
                }
                break;
            case DVDNAV_STILL_FRAME: {
                const auto* still = reinterpret_cast<const dvdnav_still_event_t*>(block);
                if (still->length == 0xFF)
                    return Ending::kStill;
                dvdnav_still_skip(m_nav.get());
                break;
            }
            case DVDNAV_SPU_CLUT_CHANGE: std::memcpy(clut.data(), block, sizeof clut); break;
            case DVDNAV_WAIT: dvdnav_wait_skip(m_nav.get()); break;
            case DVDNAV_STOP: return Ending::kStop;
            default: break;
            }
        }
        return Ending::kStuck;
    }

    // Runs a command as a button of the menu that shows would.
    bool Press(const dvd::Command& command)
    {
        vm_cmd_t cmd;
        std::copy(command.begin(), command.end(), cmd.bytes);
        return dvdnav_button_activate_cmd(m_nav.get(), 1, &cmd) == DVDNAV_STATUS_OK;
    }

    // Selects and activates button n (from 1) of the menu that shows.
    bool PressButton(int n)
    {
        pci_t* pci = dvdnav_get_current_nav_pci(m_nav.get());
        return pci && dvdnav_button_select_and_activate(m_nav.get(), pci, n) == DVDNAV_STATUS_OK;
    }

    std::vector<std::string> trace;
    // With keepBlocks, what was played of the menus and of each title, as a player's
    // decoders get it, and the sub-picture stream shown as each title began (negative: none).
    bool keepBlocks = false;
    QByteArray menuBlocks;
    std::map<int, QByteArray> titleBlocks;
    std::map<int, int> titleSubpic;
    // The sub-picture palette (0x00YYCrCb) the player was last handed, as a PGC began.
    std::array<uint32_t, 16> clut{};
    LogSink log;

private:
    void Keep(const uint8_t* block, int32_t len)
    {
        int32_t title = 0, part = 0;
        if (!keepBlocks)
            return;
        if (dvdnav_is_domain_vmgm(m_nav.get())) {
            menuBlocks.append(reinterpret_cast<const char*>(block), len);
        } else if (dvdnav_is_domain_vts(m_nav.get()) &&
                   dvdnav_current_title_info(m_nav.get(), &title, &part) == DVDNAV_STATUS_OK && title > 0) {
            if (!titleSubpic.count(title))
                titleSubpic[title] = dvdnav_get_active_spu_stream(m_nav.get());
            titleBlocks[title].append(reinterpret_cast<const char*>(block), len);
        }
    }

    std::string Place() const
    {
        const dsi_t* dsi = dvdnav_get_current_nav_dsi(m_nav.get());
        if (dvdnav_is_domain_vmgm(m_nav.get()))
            return "page " + std::to_string(dsi->dsi_gi.vobu_vob_idn - 1);
        int32_t title = 0, part = 0;
        dvdnav_current_title_info(m_nav.get(), &title, &part);
        if (dvdnav_is_domain_vts(m_nav.get()))
            return "title " + std::to_string(title) + "." + std::to_string(part);
        return "elsewhere";
    }

    std::unique_ptr<dvdnav_t, DvdnavCloser> m_nav;
    bool m_newCell = false;
};

} // namespace discfolder
