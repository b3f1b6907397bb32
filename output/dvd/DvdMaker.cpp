/*
 * Turns a project into a DVD-Video and delivers it as a folder, as an image or on a disc. Make
 * first checks the titles, the limits, the media files and the size, then hands the work to one
 * CRun, which encodes every title, renders the menus, assembles both into VOB files, writes the
 * IFO files and delivers the result. The order is fixed, since each step reads what the one before
 * left in the work folder or in the run's members. A step that returns false with an empty error
 * was stopped through the progress object; with a text in it, it failed. Menu pages may be drawn
 * ahead with DrawNextMenu, and Make then uses them by page index.
 */
#include "output/dvd/DvdMaker.h"

#include "core/Album.h"
#include "core/BurnInfo.h"
#include "core/MenuNavigation.h"
#include "core/ProjMenu.h"
#include "core/Project.h"
#include "media/AudioDecoders.h"
#include "output/BufStream.h"
#include "output/EncodeEngine.h"
#include "output/McMpgEngine.h"
#include "output/dvd/DiscImage.h"
#include "output/dvd/DiscProgram.h"
#include "output/dvd/IfoWriter.h"
#include "output/dvd/MenuHighlight.h"
#include "output/dvd/MenuVob.h"
#include "output/dvd/TitleSubtitles.h"
#include "output/dvd/VobAssembler.h"
#include "render/AlbumAudioSrc.h"
#include "render/AlbumFrameSrc.h"
#include "util/Progress.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

namespace dvd {

namespace {

constexpr unsigned kTextNoTitles = 10980;
constexpr unsigned kTextMissingMedia = 10981;
constexpr unsigned kTextTooBig = 10982;
constexpr unsigned kTextCannotWrite = 10983;
constexpr unsigned kTextAlbumFailed = 10984;
constexpr unsigned kTextAlbumStatus = 10985;
constexpr unsigned kTextMenuStatus = 10986;
constexpr unsigned kTextAssembling = 10987;
constexpr unsigned kTextImageStatus = 10988;
constexpr unsigned kTextBurnStatus = 10989;
constexpr unsigned kTextMenuFailed = 10990;
constexpr unsigned kTextNoPlace = 10991;
constexpr unsigned kTextFolderStatus = 10992;
constexpr unsigned kTextSubtitleTooFine = 10979;
constexpr unsigned kTextNoMemory = 10966;
constexpr unsigned kTextDiscFailed = 10967;
constexpr unsigned kTextTooManyTitles = 11060;
constexpr unsigned kTextTooManyButtons = 11061;
constexpr unsigned kTextTooManyPages = 11062;
constexpr unsigned kTextChaptersSpread = 11063;
constexpr unsigned kTextMoreCrowdedPages = 11064;
constexpr unsigned kTextEitherCount = 11065;
// Pages with too many buttons named one by one; the rest are counted.
constexpr int kCrowdedPagesNamed = 3;

constexpr int kWidth = 720;
constexpr int kDvdAudioRate = 48000;
constexpr int kDefaultTvSafe = 90;

// Shares of the whole run: the albums take most of it, in proportion to their frames.
constexpr double kTitlesEnd = 85.0;
// The menus share 85 to 90 evenly by page. Assembly runs from 90 to 95, and writing the target
// takes the rest.
constexpr double kMenusEnd = 90.0;
constexpr double kAssemblyEnd = 95.0;

// A part of the run's progress: 0..100 of the part maps into [from, to] of the whole.
// The parts' own status texts give way to the maker's, which name the album or menu.
class CStageProgress : public IProgress {
public:
    // The outer progress object is borrowed, not owned, and may be null.
    CStageProgress(IProgress* whole, double from, double to) : m_whole(whole), m_from(from), m_to(to) {}
    // The result is passed on from the outer object; the callers here take 0 as a request to stop.
    int Progress(int percent) override
    {
        // With nobody listening the work simply goes on.
        if (!m_whole)
            return 1;
        // Percentages outside 0 to 100 are clamped, so a part can't move the bar beyond its own
        // range. For a part from 85 to 90, 50 gives 87.5, which is reported as 87.
        const double p = m_from + (m_to - m_from) * std::clamp(percent, 0, 100) / 100.0;
        return m_whole->Progress(static_cast<int>(p));
    }

private:
    IProgress* m_whole;
    double m_from;
    double m_to;
};

// Appends the files the engine continued in (it splits its output at 1 GiB) to the first
// one: the assembler takes one program stream per title and places it in the disc's files.
bool JoinParts(const QString& path, QString* error)
{
    // The part names come from the encoded, narrow form of the path, the same form in which
    // EncodeTitle hands the path to the engine.
    const std::string base = QFile::encodeName(path).toStdString();
    QFile out(path);
    bool opened = false;
    for (int index = 0;; ++index) {
        const QString part = QFile::decodeName(QByteArray::fromStdString(PartFilePath(base, index)));
        if (!QFileInfo::exists(part)) {
            // Only a missing part 0 is passed over. From index 1 on, the first gap ends the
            // search.
            if (index == 0)
                continue; // numbering may start at the second part
            break;
        }
        // The first file is opened once, when a part turns up, and in append mode so that what it
        // already holds stays in front.
        if (!opened && !out.open(QIODevice::Append)) {
            *error = out.errorString();
            return false;
        }
        opened = true;
        QFile in(part);
        if (!in.open(QIODevice::ReadOnly)) {
            *error = in.errorString();
            return false;
        }
        QByteArray block;
        // Copying in blocks of 4 MiB keeps the memory needed small, however long the part is.
        while (!(block = in.read(4 << 20)).isEmpty())
            if (out.write(block) != block.size()) {
                *error = out.errorString();
                return false;
            }
        // Closed before the removal, because Windows does not delete a file that is still open.
        in.close();
        // Each part goes as soon as it is copied, so at most one part takes up room twice.
        QFile::remove(part);
    }
    // The last bytes may still sit in the buffer; flushing here lets a full disk show up as an
    // error instead of being lost when the file closes.
    if (opened && !out.flush()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace

// One run of Make: the settings read once, the work folder and what has been made so far.
class CDvdMaker::CRun {
public:
    // Project, options and drawn menus are kept by reference or pointer, so they must outlive the
    // run.
    CRun(const CProject& project, const MakerOptions& options, IProgress* progress,
         const std::vector<MenuVobInput>* drawnMenus = nullptr)
        : m_project(project), m_options(options), m_progress(progress), m_drawnMenus(drawnMenus), m_nav(project)
    {
        const bool pal = CBurnInfo::GetPAL() == 1;
        m_titleAttr.pal = pal;
        m_titleAttr.wide = GetSettingInt(QStringLiteral("AspRatio"), 0) == 1;
        m_titleAttr.width = kWidth;
        m_titleAttr.height = pal ? 576 : 480;
        m_titleAttr.lpcm = GetSettingInt(QStringLiteral("DVDAudioMp2"), 1) == 0;
        m_titleAttr.audioRate = kDvdAudioRate;
        // The menus take over the titles' picture and sound format, so this copy has to come after
        // all the shared fields are set.
        m_menuAttr = m_titleAttr;
        m_menuAttr.subpicStreams = 1;
        // Each page's select colour is its own (CProjMenuPage::GetSelectColor).
        m_action = static_cast<uint32_t>(GetSettingInt(QStringLiteral("MenuClrAct"), 0x24E624));
        m_safePercent = GetSettingInt(QStringLiteral("TVSafe"), kDefaultTvSafe);
        m_subtitleWord = SubtitleColourWord();
    }

    // Work folder and noted folders go in this order because rmdir removes only empty folders, and
    // the work folder may lie inside one of them. A folder that has meanwhile received other files
    // therefore stays.
    ~CRun()
    {
        // The work folder goes first; then the folders made for a target that was not made.
        m_work.reset();
        if (!m_made)
            for (const QString& folder : m_createdFolders)
                QDir().rmdir(folder);
    }

    bool Run(QString* error)
    {
        // A general text to begin with; the steps replace it with one that names the album or menu
        // in hand.
        m_failure = FormatUiText(kTextDiscFailed, QDir::toNativeSeparators(m_options.output));
        // The outcome is kept in m_made because the destructor decides by it whether the created
        // folders stay.
        m_made = WithinMemory([&] { return RunSteps(error); }, error);
        return m_made;
    }

    int MenuPageCount() const { return m_nav.GetPageCount(); }

    // Menu page k drawn into `drawn` (an empty input for a page that is gone).
    bool DrawMenuInto(int k, MenuVobInput& drawn, QString* error)
    {
        m_failure = FormatUiText(kTextMenuFailed, QString::number(k + 1));
        return WithinMemory(
            [&] {
                // A page that is gone still gives an entry, so that the position in the list of
                // drawn menus stays equal to the page number.
                drawn = m_nav.GetPage(k) ? DrawMenu(k) : MenuVobInput{};
                return true;
            },
            error);
    }

private:
    // Runs the step; out of memory, what was being made (m_failure) is named in the error
    // and the work goes with the run, as for any failure.
    template <typename Step>
    bool WithinMemory(Step step, QString* error)
    {
        // The text is put together only when memory has run out, so it names the part that
        // m_failure holds at that moment.
        const auto outOfMemory = [&] { *error = m_failure + QLatin1Char(' ') + LoadUiText(kTextNoMemory); };
        try {
            return step();
        } catch (const std::bad_alloc&) {
            outOfMemory();
        } catch (const std::system_error& e) {
            // A thread that could not start for want of memory, likewise.
            if (e.code() != std::errc::resource_unavailable_try_again && e.code() != std::errc::not_enough_memory)
                throw;
            outOfMemory();
        }
        return false;
    }
    bool RunSteps(QString* error);
    // Makes the folder and its missing parents, noting them (innermost first).
    bool MakeFolders(const QString& folder);
    bool Status(const QString& text)
    {
        if (m_progress)
            m_progress->SetStatusText(text.toUtf8().constData());
        return true;
    }
    bool MakeWorkFolder(QString* error);
    bool EncodeTitles(std::vector<TitleInput>& inputs, QString* error);
    bool EncodeTitle(CAlbum* album, const QString& path, TitleInput& input, double from, double to, QString* error);
    bool MakeMenus(std::vector<QString>& mpegs, std::vector<bool>& loops,
                   std::vector<std::array<uint32_t, 16>>& palettes, QString* error);
    MenuVobInput DrawMenu(int page) const;
    bool WriteTarget(QString* error);
    bool MoveIntoFolder(QString* error);

    const CProject& m_project;
    const MakerOptions& m_options;
    IProgress* m_progress;
    // Borrowed and indexed by page. Pages beyond its end are drawn during the run.
    const std::vector<MenuVobInput>* m_drawnMenus; // drawn beforehand, or null
    CMenuNavigation m_nav;
    StreamAttributes m_titleAttr;
    StreamAttributes m_menuAttr;
    uint32_t m_action = 0; // 0x00BBGGRR, as the settings hold it
    int m_safePercent = kDefaultTvSafe;
    uint32_t m_subtitleWord = 0;
    // EncodeTitle adds one entry per title. RunSteps reads them to declare the subtitle stream and
    // to set up the titles' program chains.
    std::vector<bool> m_subtitled; // per title made so far: it has a subtitle stream
    QString m_failure;             // what failed, should the part being made fail now
    std::unique_ptr<QTemporaryDir> m_work;
    // A path inside m_work, so it is valid only while the work folder exists.
    QString m_staging; // holds VIDEO_TS/ and AUDIO_TS/
    // Folders this run made itself, innermost first, which is the order in which the destructor
    // can remove them.
    QStringList m_createdFolders;
    bool m_made = false;
};

// Walks up from the folder to the first parent that exists and remembers what was missing on the
// way. With /a present and /a/b/c wanted, the list is /a/b/c, then /a/b.
bool CDvdMaker::CRun::MakeFolders(const QString& folder)
{
    QStringList missing;
    for (QString f = QDir::cleanPath(folder); !f.isEmpty() && !QFileInfo::exists(f);) {
        missing.push_back(f);
        const QString up = QFileInfo(f).absolutePath();
        // The root is its own parent; without this check the walk would never end where even the
        // root does not exist.
        if (up == f)
            break;
        f = up;
    }
    const bool made = QDir().mkpath(folder);
    QStringList created;
    // Looks at what is really there after mkpath, so that folders made before a failure half way
    // are noted too.
    for (const QString& f : missing)
        if (QFileInfo(f).isDir())
            created.push_back(f);
    // New entries go in front: a later call works deeper, first on the target's parent and then on
    // the target, and inner folders must be removed first.
    m_createdFolders = created + m_createdFolders;
    return made && QFileInfo(folder).isDir();
}

// Creates the temporary folder with disc/VIDEO_TS and disc/AUDIO_TS for the finished files and
// mpeg for the encoded streams. It must run first, as the later steps take their paths from m_work
// and m_staging.
bool CDvdMaker::CRun::MakeWorkFolder(QString* error)
{
    // Beside the target, so that the finished folders move in place by renaming; a disc's
    // image is only on its way to the drive.
    QString parent;
    if (m_options.target == MakerOptions::Target::kDisc) {
        parent = QDir::tempPath();
    } else {
        const QFileInfo out(m_options.output);
        parent = out.absolutePath();
        // A new output folder, such as the project's own, is made.
        if (!MakeFolders(parent)) {
            *error = FormatUiText(kTextCannotWrite, QDir::toNativeSeparators(parent));
            return false;
        }
    }
    // QTemporaryDir replaces the XXXXXX with a unique ending and deletes the folder with its
    // contents when it is destroyed, which cleans up after success, failure and stop alike.
    m_work = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/.quillary-dvd-XXXXXX"));
    if (!m_work->isValid()) {
        *error = FormatUiText(kTextCannotWrite, QDir::toNativeSeparators(parent));
        return false;
    }
    m_staging = m_work->filePath(QStringLiteral("disc"));
    const QDir work(m_work->path());
    if (!work.mkpath(QStringLiteral("disc/VIDEO_TS")) || !work.mkpath(QStringLiteral("disc/AUDIO_TS")) ||
        !work.mkpath(QStringLiteral("mpeg"))) {
        *error = FormatUiText(kTextCannotWrite, QDir::toNativeSeparators(parent));
        return false;
    }
    return true;
}

// Encodes one album into one program stream at the path, and fills the input with that path and
// the chapter times in seconds. The values from and to are the title's range in the whole run's
// progress.
bool CDvdMaker::CRun::EncodeTitle(CAlbum* album, const QString& path, TitleInput& input, double from, double to,
                                  QString* error)
{
    const QString name = album->GetDisplayName(false);
    Status(FormatUiText(kTextAlbumStatus, name));
    m_failure = FormatUiText(kTextAlbumFailed, name);
    const double fps = m_titleAttr.pal ? 25.0 : 29.97;
    const int size[2] = {m_titleAttr.width, m_titleAttr.height};
    // Width to height of one pixel: the picture's shape times lines over columns. PAL at 4:3 gives
    // 4/3 * 576 / 720 = 1.067, and at 16:9 it gives 1.422.
    const double pixelAspect = (m_titleAttr.wide ? 16.0 / 9.0 : 4.0 / 3.0) * m_titleAttr.height / m_titleAttr.width;

    // The video output wizard's sources and engine settings for a DVD.
    CAlbumFrameSrc frames(true);
    frames.SetAlbum(album, nullptr, 0, -1, true);
    if (!frames.Open(size, pixelAspect, fps, 1, nullptr) || frames.GetFrameCount() <= 0) {
        *error = FormatUiText(kTextAlbumFailed, name);
        return false;
    }
    // A chapter where each slide begins (its transition in), as the frame source counts, or
    // where every few begin when there are more than a title holds chapters; a GOP and VOBU
    // begin on that frame, so that the chapter's cell starts on it. Each slide's subtitle
    // while it is displayed.
    input.mpeg = path;
    input.chapterStarts.clear();
    std::vector<int> slideFrames;
    CTitleSubtitles subtitles(m_titleAttr, m_safePercent);
    int slideNumber = 0;
    // Without a director no slides are found, and the title is left with the single chapter at 0
    // that is added below.
    if (const CAlbumDirector* director = frames.GetDirector())
        for (const CAlbumSegment& segment : director->GetSegments())
            if (segment.kind == CAlbumSegment::kDisplay && segment.slide) {
                // Drawing the subtitles stops as encoding does.
                if (m_progress && !m_progress->Progress(static_cast<int>(from))) {
                    frames.Close();
                    error->clear();
                    return false;
                }
                // The chapter uses the slide's start with its transition, while the subtitle below
                // uses the display segment's own start and end.
                slideFrames.push_back(segment.slideStart);
                ++slideNumber;
                // Frame numbers divided by the frame rate give seconds: at 25 frames a second,
                // frames 50 to 175 show the subtitle from 2 to 7 seconds.
                if (subtitles.Add(*segment.slide, segment.start / fps, segment.end / fps) ==
                    CTitleSubtitles::Added::kTooDetailed) {
                    frames.Close();
                    *error = LoadUiText(kTextSubtitleTooFine).arg(name, QString::number(slideNumber));
                    return false;
                }
            }
    std::vector<int> chapterFrames;
    // SpreadChapters returns positions in the list of slides, not frames, hence the lookup. Frames
    // for the engine and seconds for the assembler come from the same number, so that the GOP
    // starts and the chapters agree.
    for (const int slide : SpreadChapters(int(slideFrames.size()))) {
        chapterFrames.push_back(slideFrames[size_t(slide)]);
        input.chapterStarts.push_back(chapterFrames.back() / fps);
    }
    // Must come before the engine is started, which takes the subtitles or null according to this
    // last entry.
    m_subtitled.push_back(subtitles.GetCount() > 0);
    // The first chapter has to begin with the title. If the first slide starts later, or there is
    // none, a chapter at 0 is put in front.
    if (input.chapterStarts.empty() || input.chapterStarts.front() != 0.0)
        input.chapterStarts.insert(input.chapterStarts.begin(), 0.0);
    // Slides that start on the same frame would give chapters of no length; equal neighbours are
    // merged into one.
    input.chapterStarts.erase(std::unique(input.chapterStarts.begin(), input.chapterStarts.end()),
                              input.chapterStarts.end());

    // The music is built at 44100 Hz. Whichever source is chosen is set to the disc's 48 kHz,
    // stereo and 16 bits below, before it is opened.
    auto music = std::make_unique<CAlbumAudioSrc>(44100, 2, 16);
    std::unique_ptr<IAudioSrc> sound;
    if (music->BuildAlbumAudio(*album) && music->GetLength() > 0)
        sound = std::move(music);
    else
        // every title carries one sound stream, music or not
        sound = std::make_unique<CAudioSilence>(std::llround(frames.GetFrameCount() / fps * kDvdAudioRate));
    sound->SetFormat(kDvdAudioRate, 2, 16);
    sound->Open();

    CMcMpgEngine engine;
    engine.SetFormat(CMpgEncodeEngine::kOutDvd, m_titleAttr.pal ? CMpgEncodeEngine::kPal : CMpgEncodeEngine::kNtsc,
                     m_titleAttr.wide ? 1 : 0);
    engine.SetAudioKind(m_titleAttr.lpcm ? CMpgEncodeEngine::kAudioLpcm : CMpgEncodeEngine::kAudioMpeg);
    engine.SetAudioRate(kDvdAudioRate);
    engine.SetQuality(CMpgEncodeEngine::kMaxQuality);
    // The list is moved into the engine and must not be used after this line.
    engine.SetGopStarts(std::move(chapterFrames));
    engine.SetSubpicColours(m_subtitleWord);
    CStageProgress stage(m_progress, from, to);
    const int result = engine.Encode(&frames, sound.get(), m_subtitled.back() ? &subtitles : nullptr,
                                     QFile::encodeName(path).constData(), &stage);
    sound->Close();
    frames.Close();
    // A stop is no failure: the empty error is what Make recognises it by.
    if (result == kEncodeCancelled) {
        error->clear();
        return false;
    }
    if (result != kEncodeDone) {
        const char* text = engine.GetErrorText();
        *error = FormatUiText(kTextAlbumFailed, name);
        if (text && *text)
            *error += QLatin1Char(' ') + QString::fromUtf8(text);
        return false;
    }
    QString joinError;
    // Only after a complete encode are the continuation files joined, so that the assembler finds
    // the whole title under one path.
    if (!JoinParts(path, &joinError)) {
        *error = FormatUiText(kTextAlbumFailed, name) + QLatin1Char(' ') + joinError;
        return false;
    }
    return true;
}

// Gives each title a part of the first 85 percent by its album's duration. Albums of 60 and 180
// seconds get 0 to 21.25 and 21.25 to 85.
bool CDvdMaker::CRun::EncodeTitles(std::vector<TitleInput>& inputs, QString* error)
{
    const std::vector<CAlbum*>& titles = m_nav.GetTitles();
    double total = 0;
    for (const CAlbum* album : titles)
        total += std::max(album->GetDuration(), 0.1);
    double done = 0;
    inputs.resize(titles.size());
    // The entries are found by title position, so the list has to start empty.
    m_subtitled.clear();
    for (size_t t = 0; t < titles.size(); ++t) {
        const double share = std::max(titles[t]->GetDuration(), 0.1) / total * kTitlesEnd;
        const QString path = m_work->filePath(QStringLiteral("mpeg/title-%1.mpg").arg(t + 1));
        if (!EncodeTitle(titles[t], path, inputs[t], done, done + share, error))
            return false;
        done += share;
    }
    return true;
}

// Makes one MPEG file per menu page and fills three lists in step with the pages: the file,
// whether the page has music, and its palette. They must stay the same length, since the disc
// program reads them by page.
bool CDvdMaker::CRun::MakeMenus(std::vector<QString>& mpegs, std::vector<bool>& loops,
                                std::vector<std::array<uint32_t, 16>>& palettes, QString* error)
{
    const int pages = m_nav.GetPageCount();
    for (int k = 0; k < pages; ++k) {
        const CProjMenuPage* page = m_nav.GetPage(k);
        if (!page) {
            *error = FormatUiText(kTextMenuFailed, QString::number(k + 1));
            return false;
        }
        Status(FormatUiText(kTextMenuStatus, QString::number(k + 1)));
        m_failure = FormatUiText(kTextMenuFailed, QString::number(k + 1));
        // Page k of n gets the k-th slice of the menus' range: with five pages, the first runs
        // from 85 to 86.
        CStageProgress stage(m_progress, kTitlesEnd + (kMenusEnd - kTitlesEnd) * k / pages,
                             kTitlesEnd + (kMenusEnd - kTitlesEnd) * (k + 1) / pages);
        if (!stage.Progress(0)) {
            error->clear();
            return false;
        }
        // A page drawn beforehand is taken as it is, and drawing is skipped for it.
        const bool drawn = m_drawnMenus && size_t(k) < m_drawnMenus->size();
        const MenuVobInput input = drawn ? (*m_drawnMenus)[size_t(k)] : DrawMenu(k);
        const QString path = m_work->filePath(QStringLiteral("mpeg/menu-%1.mpg").arg(k + 1));
        QString partError;
        // An empty text from the menu maker means that it was stopped, and it is handed on empty.
        // Otherwise the page's number is put in front of the reason.
        if (!MakeMenuMpeg(input, path, &stage, &partError)) {
            *error = partError.isEmpty() ? QString()
                                         : FormatUiText(kTextMenuFailed, QString::number(k + 1)) + QLatin1Char(' ') +
                                               partError;
            return false;
        }
        mpegs.push_back(path);
        loops.push_back(!input.musicPath.isEmpty());
        palettes.push_back(MenuPalette(input.selectColour, input.actionColour));
    }
    return true;
}

// Needs a page that exists, as the pointer is used without a check; both callers look first. The
// commands are built in the order of the buttons, so entry i of one list belongs to entry i of the
// other.
MenuVobInput CDvdMaker::CRun::DrawMenu(int k) const
{
    const std::vector<CMenuNavigation::Button> buttons = m_nav.GetButtons(k);
    std::vector<Command> commands;
    commands.reserve(buttons.size());
    for (const CMenuNavigation::Button& button : buttons)
        commands.push_back(ButtonCommand(m_nav, k, button));
    const CProjMenuPage& page = *m_nav.GetPage(k);
    return RenderMenuPage(page, buttons, commands, m_menuAttr, page.GetSelectColor(), m_action);
}

// Swaps the finished VIDEO_TS and AUDIO_TS into the output folder by renaming. Either both are
// replaced, or the undo step tries to put back what was there.
bool CDvdMaker::CRun::MoveIntoFolder(QString* error)
{
    const QString target = QFileInfo(m_options.output).absoluteFilePath();
    if (!MakeFolders(target)) {
        *error = FormatUiText(kTextCannotWrite, QDir::toNativeSeparators(target));
        return false;
    }
    // Older folders of the same names step aside first and go once the new ones are in.
    const QDir out(target);
    std::vector<std::pair<QString, QString>> replaced; // (in place, aside)
    // Handles the folders already swapped: removes the new one and renames the old one back. Where
    // there was no old folder, the rename finds nothing to move and the place stays empty.
    const auto undo = [&] {
        for (const auto& [place, aside] : replaced) {
            QDir(place).removeRecursively();
            QDir().rename(aside, place);
        }
    };
    for (const QString& name : {QStringLiteral("VIDEO_TS"), QStringLiteral("AUDIO_TS")}) {
        const QString place = out.filePath(name);
        // The old folder moves into the work folder, so it is deleted together with it at the end
        // of the run.
        const QString aside = m_work->filePath(QStringLiteral("old-") + name);
        if (QFileInfo::exists(place) && !QDir().rename(place, aside)) {
            undo();
            *error = FormatUiText(kTextCannotWrite, QDir::toNativeSeparators(target));
            return false;
        }
        if (!QDir().rename(QDir(m_staging).filePath(name), place)) {
            // This folder is not in the list yet, so the undo step would miss it; its old version
            // is put back here first.
            if (QFileInfo::exists(aside))
                QDir().rename(aside, place);
            undo();
            *error = FormatUiText(kTextCannotWrite, QDir::toNativeSeparators(target));
            return false;
        }
        replaced.emplace_back(place, aside);
    }
    return true;
}

bool CDvdMaker::CRun::WriteTarget(QString* error)
{
    const QString volume = VolumeIdFor(m_options.volumeId);
    CStageProgress stage(m_progress, kAssemblyEnd, 100.0);
    switch (m_options.target) {
    case MakerOptions::Target::kFolder:
        Status(FormatUiText(kTextFolderStatus, QDir::toNativeSeparators(m_options.output)));
        // The last chance to stop before the output folder is touched.
        if (m_progress && !m_progress->Progress(static_cast<int>(kAssemblyEnd))) {
            error->clear();
            return false;
        }
        return MoveIntoFolder(error);
    case MakerOptions::Target::kImage:
        Status(FormatUiText(kTextImageStatus, QDir::toNativeSeparators(m_options.output)));
        return WriteImage(m_staging, QFileInfo(m_options.output).absoluteFilePath(), volume, &stage, error);
    case MakerOptions::Target::kDisc: {
        Status(FormatUiText(kTextImageStatus, QDir::toNativeSeparators(m_options.output)));
        const QString iso = m_work->filePath(QStringLiteral("disc.iso"));
        // Writing the image gets one percent, 95 to 96, and burning gets the rest up to 100.
        CStageProgress imageStage(m_progress, kAssemblyEnd, kAssemblyEnd + 1);
        if (!WriteImage(m_staging, iso, volume, &imageStage, error))
            return false;
        // The image now holds everything, so the folders it was made from give up their room
        // before the burn.
        QDir(m_staging).removeRecursively();
        Status(FormatUiText(kTextBurnStatus, m_options.output));
        CStageProgress burnStage(m_progress, kAssemblyEnd + 1, 100.0);
        return BurnImage(m_options.output, iso, &burnStage, error);
    }
    }
    // Reached only for a target that is none of the three above.
    return false;
}

// Runs the steps in the order their results are needed: the streams before the VOB files, the
// cells found in assembly before the disc program, and program and sectors before the IFO files.
bool CDvdMaker::CRun::RunSteps(QString* error)
{
    if (!MakeWorkFolder(error))
        return false;
    if (m_progress && !m_progress->Progress(0)) {
        error->clear();
        return false;
    }
    std::vector<TitleInput> inputs;
    if (!EncodeTitles(inputs, error))
        return false;
    std::vector<QString> menuMpegs;
    std::vector<bool> pageLoops;
    std::vector<std::array<uint32_t, 16>> pagePalettes;
    if (!MakeMenus(menuMpegs, pageLoops, pagePalettes, error))
        return false;

    Status(LoadUiText(kTextAssembling));
    // Replaces the text left by the last menu page, so that a shortage of memory from here on is
    // reported for the disc.
    m_failure = FormatUiText(kTextDiscFailed, QDir::toNativeSeparators(m_options.output));
    const QString videoTs = QDir(m_staging).filePath(QStringLiteral("VIDEO_TS"));
    DiscLayout layout;
    layout.titleAttributes = m_titleAttr;
    // The comparison counts as 1 or 0: the title set has one subtitle stream as soon as one title
    // has subtitles.
    layout.titleAttributes.subpicStreams = std::find(m_subtitled.begin(), m_subtitled.end(), true) != m_subtitled.end();
    layout.menuAttributes = m_menuAttr;
    // Filled by the title assembly and needed by BuildDiscProgram, which links each title to its
    // cells.
    std::vector<std::pair<int, int>> titleCells;
    // Assembly is split in halves: titles from 90 to 92.5, menus from 92.5 to 95.
    CStageProgress titleStage(m_progress, kMenusEnd, (kMenusEnd + kAssemblyEnd) / 2);
    if (!AssembleTitleVobs(inputs, videoTs, layout.titleVobs, titleCells, &titleStage, error))
        return false;
    // The program streams are in the VOB files now: their room goes back at once.
    for (const TitleInput& input : inputs)
        QFile::remove(input.mpeg);
    // A project without menu pages gets no menu VOB, and its set in the layout stays empty.
    if (!menuMpegs.empty()) {
        CStageProgress menuStage(m_progress, (kMenusEnd + kAssemblyEnd) / 2, kAssemblyEnd);
        if (!AssembleMenuVob(menuMpegs, videoTs, layout.menuVobs, &menuStage, error))
            return false;
        for (const QString& mpeg : menuMpegs)
            QFile::remove(mpeg);
    }
    const std::array<uint32_t, 16> titlePalette = SubtitlePalette(
        m_subtitleWord, m_project.GetSubtitleColor(), m_project.GetSubtitleOutlineColor());
    layout.program = BuildDiscProgram(m_nav, pageLoops, titleCells, pagePalettes, titlePalette);
    ShowTitleSubtitles(layout.program, m_subtitled);
    if (!WriteIfoFiles(layout, videoTs, error))
        return false;
    if (m_progress && !m_progress->Progress(static_cast<int>(kAssemblyEnd))) {
        error->clear();
        return false;
    }
    return WriteTarget(error);
}

// ---- CDvdMaker ----

CDvdMaker::CDvdMaker(const CProject& project, MakerOptions options) : m_project(project), m_options(std::move(options))
{
    if (m_options.volumeId.isEmpty())
        m_options.volumeId = DiscVolumeId();
}

// Defined here because CRun is complete only in this source, and destroying the run kept for
// drawing needs the full type.
CDvdMaker::~CDvdMaker() = default;

// Gathers the paths of all titles and menu pages as map keys, so a file used several times is
// named once, and the result is sorted by path.
QStringList CDvdMaker::FindMissingMedia() const
{
    const CMenuNavigation nav(m_project);
    QMap<QString, int> paths;
    for (const CAlbum* album : nav.GetTitles())
        album->CollectPaths(paths);
    for (int k = 0; k < nav.GetPageCount(); ++k)
        if (const CProjMenuPage* page = nav.GetPage(k)) {
            QMap<QString, QString> files;
            page->CollectFiles(files);
            for (auto it = files.constBegin(); it != files.constEnd(); ++it)
                paths.insert(it.key(), 0);
        }
    QStringList missing;
    for (auto it = paths.constBegin(); it != paths.constEnd(); ++it) {
        const QFileInfo info(it.key());
        // An empty path stands for no file and is not reported as missing.
        if (it.key().isEmpty())
            continue;
        if (!info.isFile() || !info.isReadable())
            missing.push_back(it.key());
    }
    return missing;
}

// Collects every limit the project exceeds instead of stopping at the first, so that Make can show
// them all in one message.
QStringList CDvdMaker::FindLimitsPassed() const
{
    const CMenuNavigation nav(m_project);
    QStringList passed;
    const int titles = int(nav.GetTitles().size());
    if (titles > kMaxTitles)
        passed.push_back(LoadUiText(kTextTooManyTitles).arg(kMaxTitles).arg(titles));
    const int pages = nav.GetPageCount();
    int crowded = 0;
    for (int k = 0; k < pages; ++k) {
        const size_t buttons = nav.GetButtons(k).size();
        // The counter rises only for crowded pages, because the second test runs only when the
        // first holds. With five such pages, three are named and the line after the loop reports
        // the other 2.
        if (buttons > size_t(kMaxMenuButtons) && ++crowded <= kCrowdedPagesNamed)
            passed.push_back(LoadUiText(kTextTooManyButtons).arg(k + 1).arg(buttons).arg(kMaxMenuButtons));
    }
    if (crowded > kCrowdedPagesNamed)
        passed.push_back(LoadUiText(kTextMoreCrowdedPages).arg(crowded - kCrowdedPagesNamed));
    // Every page is a program chain of the menus, beside those that start the titles.
    const int room = kMaxPgcNumber - (MenuPgcCount(pages, titles) - pages);
    if (pages > room)
        passed.push_back(LoadUiText(kTextTooManyPages).arg(room).arg(pages));
    return passed;
}

// Describes the albums whose slides outnumber their chapters, and tells how many slides one
// chapter covers.
QStringList CDvdMaker::ChapterNotes() const
{
    const CMenuNavigation nav(m_project);
    QStringList notes;
    for (const CAlbum* album : nav.GetTitles()) {
        const int slides = album->GetSlideCount();
        const std::vector<int> starts = SpreadChapters(slides);
        // Every slide has its own chapter, or there are no slides, so there is nothing to tell.
        if (int(starts.size()) >= slides)
            continue;
        int fewest = slides, most = 0;
        for (size_t c = 0; c < starts.size(); ++c) {
            // Slides from this chapter to the next; the last one runs to the end of the album.
            // Starts 0, 2 and 3 with 5 slides give gaps of 2, 1 and 2, so fewest is 1 and most is
            // 2.
            const int gap = (c + 1 < starts.size() ? starts[c + 1] : slides) - starts[c];
            fewest = std::min(fewest, gap);
            most = std::max(most, gap);
        }
        const QString every =
            fewest == most ? QString::number(most) : LoadUiText(kTextEitherCount).arg(fewest).arg(most);
        notes.push_back(LoadUiText(kTextChaptersSpread)
                            .arg(album->GetDisplayName(false), QString::number(slides),
                                 QString::number(kMaxChapters), every));
    }
    return notes;
}

// The result is in sectors of kSectorBytes, as Make's conversion to gigabytes shows.
int CDvdMaker::EstimateUnits() const
{
    // A DVD-Video holds the encoded streams only, never the media files.
    return m_project.EstimateDiscUsage(0);
}

namespace {

// A volume name's characters of the name; empty when none is left.
QString VolumeLetters(const QString& name)
{
    // Letters are put in upper case, and whatever is not A to Z or 0 to 9 becomes an underscore,
    // up to 32 characters. Underscores at both ends are then cut: "Été 05" becomes "_T__05" and
    // finally "T__05".
    QString id;
    for (const QChar c : name.toUpper()) {
        if (id.size() >= 32)
            break;
        const char16_t u = c.unicode();
        id += (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ? c : QLatin1Char('_');
    }
    while (id.startsWith(QLatin1Char('_')))
        id.remove(0, 1);
    while (id.endsWith(QLatin1Char('_')))
        id.chop(1);
    return id;
}

const QString kNoVolumeName = QStringLiteral("DVD");

} // namespace

// Never gives an empty name: where no usable character is left, the fixed name steps in.
QString CDvdMaker::VolumeIdFor(const QString& name)
{
    const QString id = VolumeLetters(name);
    return id.isEmpty() ? kNoVolumeName : id;
}

QString CDvdMaker::DiscVolumeId()
{
    // The label from the burn settings comes first, then the generated folder name. A candidate
    // without usable characters is passed over.
    for (const QString& name : {CBurnInfo::GetVolumeLabel(), MakeFolderName()}) {
        const QString id = VolumeLetters(name);
        if (!id.isEmpty())
            return id;
    }
    return kNoVolumeName;
}

int CDvdMaker::GetMenuPageCount() const
{
    return CMenuNavigation(m_project).GetPageCount();
}

// Draws one page per call, so that a caller can do other work in between. When all pages are drawn
// it does nothing and returns true, so the end has to be told from the page counts.
bool CDvdMaker::DrawNextMenu()
{
    m_error.clear();
    // The run is kept between the calls, so all pages are drawn with the settings read at the
    // first one. It gets no progress object.
    if (!m_drawing)
        m_drawing = std::make_unique<CRun>(m_project, m_options, nullptr);
    const int k = GetDrawnMenuCount();
    if (k >= m_drawing->MenuPageCount())
        return true;
    MenuVobInput drawn;
    if (!m_drawing->DrawMenuInto(k, drawn, &m_error))
        return false;
    // Only a finished page is added. After a failure the count stays the same, and the next call
    // tries the same page again.
    m_drawnMenus.push_back(std::move(drawn));
    return true;
}

// Checks everything that can be known beforehand, and starts the run only when all of it passes.
// On false, the error text, the stopped flag and the too-big flag tell the reasons apart.
bool CDvdMaker::Make(IProgress* progress)
{
    m_error.clear();
    m_stopped = false;
    m_tooBig = false;
    const CMenuNavigation nav(m_project);
    if (nav.GetTitles().empty()) {
        m_error = LoadUiText(kTextNoTitles);
        return false;
    }
    const QStringList passed = FindLimitsPassed();
    if (!passed.isEmpty()) {
        m_error = passed.join(QLatin1Char(' '));
        return false;
    }
    const QStringList missing = FindMissingMedia();
    if (!missing.isEmpty()) {
        QStringList shown;
        for (const QString& path : missing)
            shown.push_back(QDir::toNativeSeparators(path));
        m_error = FormatUiText(kTextMissingMedia, shown.join(QStringLiteral(", ")));
        return false;
    }
    // The force option skips only this size check; the limits and missing files above still end
    // the call.
    if (!m_options.force && !FitsDisc()) {
        m_tooBig = true;
        // Both sizes are shown in units of 2^30 bytes: 1048576 sectors of 2048 bytes read as 2.00.
        // Converting to double first keeps the product from overflowing an int.
        m_error = LoadUiText(kTextTooBig)
                      .arg(QString::number(double(EstimateUnits()) * kSectorBytes / (1 << 30), 'f', 2),
                           QString::number(double(m_options.discUnits) * kSectorBytes / (1 << 30), 'f', 2));
        return false;
    }
    if (m_options.output.isEmpty()) {
        m_error = LoadUiText(kTextNoPlace);
        return false;
    }
    QString error;
    bool made = false;
    {
        // The run's work folder goes with it, whatever the outcome.
        CRun run(m_project, m_options, progress, &m_drawnMenus);
        made = run.Run(&error);
    }
    if (!made) {
        // No text means the run was stopped on request, not that it failed.
        m_stopped = error.isEmpty();
        m_error = error;
    }
    return made;
}

} // namespace dvd
