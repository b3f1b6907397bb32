// Writes the committed corpus entries that are whole projects and clip shows, through the
// program's own writers: the document reader's project with menu pages, the project bundles
// of project_used, disc_program and disc_drawing (a project package's entries, FileBundle.h)
// and the clip-show packages of clipshow_wizard. The media are small files of the other corpora.
//
//     QUILLARY_BIN_DIR=<build>/bin <build>/fuzz/project_corpus_maker <source folder>
#include "FileBundle.h"
#include "GuiFuzzSupport.h"

#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/ClipShow.h"
#include "core/MainDoc.h"
#include "core/ProjMenu.h"
#include "core/ProjPackage.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "core/TextCaption.h"
#include "util/ZipReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <array>
#include <climits>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

QString g_source;
QString g_work;

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString CorpusPath(const char* target, const QString& name)
{
    return g_source + QStringLiteral("/fuzz/corpus/") + QLatin1String(target) + QLatin1Char('/') + name;
}

// A medium of another corpus copied into the work folder under the name given; skip drops
// leading bytes that are no part of the file (a target's own selector byte).
QString Medium(const char* target, const char* entry, const char* name, int skip = 0)
{
    const QString path = QDir(g_work).filePath(QLatin1String(name));
    const QByteArray bytes = ReadFile(CorpusPath(target, QLatin1String(entry))).mid(skip);
    if (bytes.isEmpty() || !filebundle::WriteFile(path, bytes)) {
        std::fprintf(stderr, "cannot copy %s/%s\n", target, entry);
        std::exit(1);
    }
    return path;
}

void Write(const QString& path, const QByteArray& bytes)
{
    if (!filebundle::WriteFile(path, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    std::printf("%s: %lld bytes\n", qPrintable(path), static_cast<long long>(bytes.size()));
}

// The entries of a package as a bundle: the project stream, and each medium by its name in
// the package's media folder.
filebundle::Bundle ReadPackage(const QString& path)
{
    filebundle::Bundle bundle;
    CZipReader zip(path);
    QStringList names;
    zip.GetFileNames(names);
    for (const QString& name : names) {
        QByteArray bytes(qsizetype(zip.GetFileSize(name)), '\0');
        zip.ReadFile(name, bytes.data(), bytes.size());
        if (name.endsWith(QStringLiteral(".ovt")))
            bundle.main = bytes;
        else if (name.startsWith(QStringLiteral("Files/")))
            bundle.files.emplace_back(name.mid(6), bytes);
    }
    return bundle;
}

// A project made by the build step, saved as a package whose entries become the bundle of
// each target named.
void WriteBundle(const char* name, const std::function<void(CProject&)>& build,
                 std::initializer_list<const char*> targets = {"project_used"})
{
    CMainDoc document(true);
    document.OnNewDocument();
    build(document.GetProject());
    const QString package = QDir(g_work).filePath(QStringLiteral("package.zip"));
    QFile::remove(package);
    if (!WriteProjectPackage(document.GetProject(), QStringLiteral("Project.ovt"), package)) {
        std::fprintf(stderr, "cannot write the package of %s\n", name);
        std::exit(1);
    }
    const QByteArray bundle = filebundle::Join(ReadPackage(package));
    for (const char* target : targets)
        Write(CorpusPath(target, QLatin1String(name)), bundle);
}

CSlide Picture(const QString& path, double seconds = 1.0)
{
    CSlide slide;
    slide.AddItem(CImage(path));
    slide.SetDisplayDuration(seconds);
    return slide;
}

QString Words(qsizetype size)
{
    QString words;
    while (words.size() < size)
        words += QStringLiteral("caption words ");
    return words;
}

// The slide's DVD subtitle: its text, size in points and outline width.
void Subtitle(CSlide& slide, const QString& text, std::uint32_t size, int outline)
{
    slide.GetSubtitle().SetText(text);
    slide.GetSubtitle().SetSize(size);
    slide.GetSubtitle().SetOutlineWidth(outline);
}

// Groups of albums of so many slides each (the first group and album are the new project's),
// the group given looping, with main and chapter menu pages.
void BuildGroups(CProject& project, const std::vector<std::vector<int>>& groups, int loopingGroup = -1)
{
    const QString png = Medium("picture_png", "a.png", "a.png");
    for (size_t g = 0; g < groups.size(); ++g) {
        CAlbumGrp* group = g == 0 ? project.GetGroup(0) : project.AddNewGroup(QStringLiteral("Group %1").arg(g + 1));
        group->SetLoop(int(g) == loopingGroup);
        for (size_t a = 0; a < groups[g].size(); ++a) {
            CAlbum* album = a == 0 ? group->GetAlbum(0) : group->AddNewAlbum(QStringLiteral("Album %1").arg(a + 1));
            for (int k = 0; k < groups[g][a]; ++k)
                album->AddSlide(Picture(png));
        }
    }
    project.GetMenu()->SetFlags(CProjMenu::HasMainPages | CProjMenu::HasChapterPages);
    project.GetMenu()->RebindMenuItems(CProjMenu::HasMainPages | CProjMenu::HasChapterPages);
    project.SetCurrentAlbum(project.GetAlbum(0));
}

// A project of three groups: pictures, a video, captions, a slide's own sound, album music,
// a slide of two pictures, and main and chapter menu pages with a background and music.
void BuildMenuProject(CProject& project)
{
    const QString png = Medium("picture_png", "a.png", "a.png");
    const QString jpg = Medium("picture_jpeg", "a.jpg", "b.jpg");
    const QString tif = Medium("picture_tiff", "a.tif", "c.tif");
    const QString wav = Medium("audio_decoder", "wav-valid", "tone.wav");
    const QString mp3 = Medium("audio_decoder", "mp3-valid", "song.mp3");
    const QString mp4 = Medium("video_decoder", "mp4-valid", "clip.mp4", 1);

    CAlbum* beach = project.GetAlbum(0);
    beach->GetGroup()->SetName(QStringLiteral("Holiday"));
    beach->SetName(QStringLiteral("Beach"));
    CSlide first = Picture(png, 2.0);
    first.AddCaption(CTextCaption(QStringLiteral("Sunny day"), 0.0, 0.3));
    beach->AddSlide(first);
    CSlide second = Picture(jpg, 1.5);
    second.GetOwnSound().SetPath(wav, true);
    beach->AddSlide(second);
    CSlide video;
    video.AddItem(CVideo(mp4));
    beach->AddSlide(video);
    CSlide pair = Picture(png);
    pair.AddItem(CImage(tif));
    beach->AddSlide(pair);
    beach->InsertMusic(CMusicFile(wav));
    beach->InsertMusic(CMusicFile(mp3));

    CAlbum* hills = beach->GetGroup()->AddNewAlbum();
    hills->SetName(QStringLiteral("Hills"));
    hills->AddSlide(Picture(tif));
    CAlbumGrp* party = project.AddNewGroup(QStringLiteral("Party"));
    party->GetAlbum(0)->AddSlide(Picture(jpg));
    project.AddNewGroup(QStringLiteral("Empty"));

    CProjMenu& menu = *project.GetMenu();
    menu.SetFlags(CProjMenu::HasMainPages | CProjMenu::HasChapterPages);
    menu.RebindMenuItems(CProjMenu::HasMainPages | CProjMenu::HasChapterPages);
    if (CProjMenuPage* page = menu.GetPage(CProjMenuPage::MainPage, 0)) {
        page->SetBackground(jpg);
        page->GetMusic().SetPath(wav, true);
        if (CProjMenuPageItem* title = page->GetItem(MenuItemTitle, 0))
            title->SetLabelText(QStringLiteral("Our Year"), &project);
    }
    project.SetCurrentAlbum(beach);
}

// The records of a zip directory, all pointing at one deflated block of 1 MiB of zeros,
// after the project stream: the stream names sounds s0.wav to s4.wav.
QByteArray SharedBlockPackage(const QByteArray& stream, int records)
{
    QByteArray body;
    QByteArray central;
    auto u16 = [](QByteArray& out, unsigned v) { out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto u32 = [&](QByteArray& out, unsigned long v) {
        u16(out, unsigned(v & 0xFFFF));
        u16(out, unsigned(v >> 16));
    };
    auto local = [&](const QByteArray& name, unsigned method, unsigned long crc, const QByteArray& data,
                     unsigned long size) {
        const unsigned long offset = body.size();
        u32(body, 0x04034b50);
        for (unsigned v : {20u, 0u, method, 0u, 0x21u})
            u16(body, v);
        u32(body, crc);
        u32(body, data.size());
        u32(body, size);
        u16(body, name.size());
        u16(body, 0);
        body += name + data;
        return offset;
    };
    auto record = [&](const QByteArray& name, unsigned method, unsigned long crc, unsigned long packed,
                      unsigned long size, unsigned long offset) {
        u32(central, 0x02014b50);
        for (unsigned v : {20u, 20u, 0u, method, 0u, 0x21u})
            u16(central, v);
        u32(central, crc);
        u32(central, packed);
        u32(central, size);
        for (unsigned v : {unsigned(name.size()), 0u, 0u, 0u, 0u})
            u16(central, v);
        u32(central, 0);
        u32(central, offset);
        central += name;
    };
    const unsigned long streamCrc = crc32(0, reinterpret_cast<const Bytef*>(stream.constData()), stream.size());
    const QByteArray entry("Clip show.ovt");
    record(entry, 0, streamCrc, stream.size(), stream.size(), local(entry, 0, streamCrc, stream, stream.size()));

    const QByteArray plain(1 << 20, '\0');
    QByteArray packed(plain.size(), '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    z.avail_in = plain.size();
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = packed.size();
    deflate(&z, Z_FINISH);
    packed.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(plain.constData()), plain.size());
    const unsigned long shared = local("Files/s0.wav", 8, crc, packed, plain.size());
    for (int k = 0; k < records; ++k)
        record(QByteArray("Files/s") + QByteArray::number(k) + ".wav", 8, crc, packed.size(), plain.size(), shared);
    const unsigned long start = body.size();
    body += central;
    u32(body, 0x06054b50);
    for (unsigned v : {0u, 0u, unsigned(records + 1), unsigned(records + 1)})
        u16(body, v & 0xFFFF);
    u32(body, central.size());
    u32(body, start);
    u16(body, 0);
    return body;
}

void WriteClipShow(const char* name, const std::vector<CSlide>& slides)
{
    std::vector<const CSlide*> list;
    for (const CSlide& slide : slides)
        list.push_back(&slide);
    const QString package = QDir(g_work).filePath(QLatin1String(name));
    if (!CProjTmpl::WriteClipShow(list, package)) {
        std::fprintf(stderr, "cannot write the clip show %s\n", name);
        std::exit(1);
    }
    Write(CorpusPath("clipshow_wizard", QLatin1String(name)), ReadFile(package));
    // The same entries as a bundle, which the target packs itself.
    QString bundle = QLatin1String(name);
    bundle.chop(4);
    Write(CorpusPath("clipshow_wizard", bundle), filebundle::Join(ReadPackage(package)));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <source folder>\n", argv[0]);
        return 2;
    }
    guifuzz::EnsureApplication();
    g_source = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir work;
    g_work = work.path();
    QDir().mkpath(g_source + QStringLiteral("/fuzz/corpus/project_used"));
    QDir().mkpath(g_source + QStringLiteral("/fuzz/corpus/clipshow_wizard"));

    // The document reader's project with menu pages, saved as the program saves a project.
    {
        CMainDoc document(true);
        document.OnNewDocument();
        BuildMenuProject(document.GetProject());
        const QString saved = QDir(g_work).filePath(QStringLiteral("menu_pages.ovt"));
        if (!document.OnSaveDocument(saved))
            return 1;
        Write(CorpusPath("document_reader", QStringLiteral("menu_pages.ovt")), ReadFile(saved));
    }
    WriteBundle("menu_pages", BuildMenuProject);

    // The album's music an RF64 file that claims 10^13 frames.
    WriteBundle("rf64_music_claims_1e13_frames", [](CProject& project) {
        CAlbum* album = project.GetAlbum(0);
        album->AddSlide(Picture(Medium("picture_png", "a.png", "a.png")));
        album->InsertMusic(CMusicFile(Medium("audio_decoder", "rf64-claims-1e13-frames", "long.wav")));
        project.SetCurrentAlbum(album);
    });
    // A slide picture of 265 bytes that claims 2048 x 65132 pixels (CCITT RLE word-aligned),
    // which is also the album's button picture on the menu pages and a page background.
    WriteBundle("tiff_slide_claims_133_megapixels", [](CProject& project) {
        const QString tif = Medium("picture_tiff", "rlew-claims-133-megapixels.tif", "fax.tif");
        CAlbum* album = project.GetAlbum(0);
        album->AddSlide(Picture(tif));
        project.GetMenu()->SetFlags(CProjMenu::HasMainPages | CProjMenu::HasChapterPages);
        project.GetMenu()->RebindMenuItems(CProjMenu::HasMainPages | CProjMenu::HasChapterPages);
        if (CProjMenuPage* page = project.GetMenu()->GetPage(CProjMenuPage::MainPage, 0))
            page->SetBackground(tif);
        project.SetCurrentAlbum(album);
    });
    // The first button of the main page 11,000 units wide.
    WriteBundle("menu_button_11000_wide", [](CProject& project) {
        CAlbum* album = project.GetAlbum(0);
        album->AddSlide(Picture(Medium("picture_png", "a.png", "a.png")));
        project.GetMenu()->SetFlags(CProjMenu::HasMainPages);
        project.GetMenu()->RebindMenuItems(CProjMenu::HasMainPages);
        if (CProjMenuPage* page = project.GetMenu()->GetPage(CProjMenuPage::MainPage, 0))
            if (CProjMenuPageItem* button = page->GetItem(MenuItemLink, 0))
                button->SetRect({0, 0, 11000, 8250});
        project.SetCurrentAlbum(album);
    });
    // Menu titles with an outline 50 pixels wide: 50,000 lines of one letter at 7,500 points,
    // and one line of 20,000 letters at 300 points.
    struct Title {
        const char* name;
        QString text;
        std::uint32_t size;
    };
    for (const Title& t : {Title{"menu_title_50000_lines", QStringLiteral("\r\nA").repeated(50000).mid(2), 7500},
                           Title{"menu_title_20000_letters", QString(20000, u'W'), 300}}) {
        WriteBundle(t.name, [&t](CProject& project) {
            CAlbum* album = project.GetAlbum(0);
            album->AddSlide(Picture(Medium("picture_png", "a.png", "a.png")));
            project.GetMenu()->SetFlags(CProjMenu::HasMainPages);
            project.GetMenu()->RebindMenuItems(CProjMenu::HasMainPages);
            if (CProjMenuPage* page = project.GetMenu()->GetPage(CProjMenuPage::MainPage, 0))
                if (CProjMenuPageItem* item = page->GetItem(MenuItemTitle, 0)) {
                    item->GetLabel().SetText(t.text);
                    item->GetLabel().SetSize(t.size);
                    item->GetLabel().SetOutlineWidth(50);
                }
            project.SetCurrentAlbum(album);
        });
    }
    // Captions of 256 KB and 1 MB of words.
    for (const auto& [name, size] : {std::pair<const char*, qsizetype>{"caption_256k", 256 << 10},
                                     std::pair<const char*, qsizetype>{"caption_1m", 1 << 20}}) {
        WriteBundle(name, [size = size](CProject& project) {
            CAlbum* album = project.GetAlbum(0);
            CSlide slide = Picture(Medium("picture_png", "a.png", "a.png"), 3.0);
            slide.AddCaption(CTextCaption(Words(size), 0.0, 0.0));
            album->AddSlide(slide);
            project.SetCurrentAlbum(album);
        });
    }

    // Discs: menus and their buttons, and subtitles.
    QDir().mkpath(g_source + QStringLiteral("/fuzz/corpus/disc_program"));
    QDir().mkpath(g_source + QStringLiteral("/fuzz/corpus/disc_drawing"));
    WriteBundle("menu_pages", BuildMenuProject, {"disc_program", "disc_drawing"});
    // Three groups, the second looping over three albums (one empty), a slide subtitled.
    WriteBundle(
        "groups_loop_subtitled",
        [](CProject& project) {
            BuildGroups(project, {{2, 1}, {1, 0, 3}, {1}}, 1);
            Subtitle(*project.GetAlbum(0)->GetSlide(0), QStringLiteral("The first day"), 20, 2);
        },
        {"disc_program", "disc_drawing"});
    // Twelve groups: main pages with their arrows.
    WriteBundle(
        "twelve_groups",
        [](CProject& project) { BuildGroups(project, std::vector<std::vector<int>>(12, std::vector<int>{1})); },
        {"disc_program"});
    // Three albums without menu pages.
    WriteBundle(
        "no_menu_three_albums",
        [](CProject& project) {
            BuildGroups(project, {{1, 2, 1}});
            project.GetMenu()->SetFlags(0);
        },
        {"disc_program"});
    // Subtitles: a long line that wraps, large letters, no outline and a wide one.
    WriteBundle(
        "subtitles",
        [](CProject& project) {
            BuildGroups(project, {{4}});
            CAlbum& album = *project.GetAlbum(0);
            Subtitle(*album.GetSlide(0), Words(300), 20, 2);
            Subtitle(*album.GetSlide(1), QStringLiteral("Big\r\nletters"), 72, 0);
            Subtitle(*album.GetSlide(2), QStringLiteral("Outlined"), 28, 12);
            Subtitle(*album.GetSlide(3), QStringLiteral("Last"), 20, 1);
        },
        {"disc_drawing"});

    // Buttons whose stored values no dialog sets: pages and albums past any number.
    const auto storedActions = [](std::vector<std::array<int, 2>> actions) {
        return [actions](CProject& project) {
            BuildGroups(project, {{1, 1}, {1}, {1}});
            CProjMenuPage* page = project.GetMenu()->GetPage(CProjMenuPage::MainPage, 0);
            for (size_t k = 0; k < actions.size(); ++k)
                if (CProjMenuPageItem* button = page ? page->GetItem(MenuItemLink, int(k)) : nullptr)
                    button->SetAction(actions[k][0], actions[k][1], 0);
        };
    };
    WriteBundle("buttons_to_pages_past_int_range",
                storedActions({{MenuActionChapterPage, INT_MAX}, {MenuActionMainPage, INT_MIN},
                               {MenuActionChapterPage, -1}}),
                {"disc_program"});
    WriteBundle("buttons_to_albums_65536_and_on",
                storedActions({{MenuActionPlayAlbum, 65536}, {MenuActionPlayAlbum, 65537}, {MenuActionPlayAlbum, -1}}),
                {"disc_program"});
    // 131 main pages, more than one program chain's commands tell apart, each page's first
    // button leading to the next page and the last page's back to the first.
    WriteBundle(
        "menu_131_pages",
        [](CProject& project) {
            BuildGroups(project, {{1}});
            CProjMenu& menu = *project.GetMenu();
            while (menu.GetPageCount(CProjMenu::HasMainPages | CProjMenu::HasChapterPages) < 131)
                menu.AddPage(CProjMenuPage::MainPage, 0);
            const int mains = menu.GetPageCount(CProjMenu::HasMainPages);
            for (int k = 0; k < mains; ++k)
                if (CProjMenuPageItem* next = menu.GetPage(CProjMenuPage::MainPage, k)->GetItem(MenuItemLink, 0))
                    next->SetAction(MenuActionMainPage, (k + 1) % mains, 0);
        },
        {"disc_program"});
    // Subtitles and a menu title outlined far beyond the picture.
    for (const auto& [name, outline] : {std::pair<const char*, int>{"subtitle_outline_4000", 4000},
                                        std::pair<const char*, int>{"subtitle_outline_int_max", INT_MAX}}) {
        WriteBundle(
            name,
            [outline = outline](CProject& project) {
                BuildGroups(project, {{1}});
                Subtitle(*project.GetAlbum(0)->GetSlide(0), QStringLiteral("Wide outline"), 20, outline);
            },
            {"disc_drawing"});
    }
    WriteBundle(
        "menu_title_outline_100000",
        [](CProject& project) {
            BuildGroups(project, {{1}});
            if (CProjMenuPage* page = project.GetMenu()->GetPage(CProjMenuPage::MainPage, 0))
                if (CProjMenuPageItem* title = page->GetItem(MenuItemTitle, 0))
                    title->GetLabel().SetOutlineWidth(100000);
        },
        {"disc_drawing"});

    // Clip shows: pictures of each kind, a slide of two pictures, a slide's sound, a video.
    {
        const QString png = Medium("picture_png", "a.png", "a.png");
        const QString jpg = Medium("picture_jpeg", "a.jpg", "b.jpg");
        const QString tif = Medium("picture_tiff", "a.tif", "c.tif");
        const QString wav = Medium("audio_decoder", "wav-valid", "tone.wav");
        const QString mp4 = Medium("video_decoder", "mp4-valid", "clip.mp4", 1);
        std::vector<CSlide> slides{Picture(png), Picture(jpg), Picture(tif), Picture(png)};
        slides[1].GetOwnSound().SetPath(wav, true);
        slides[3].AddItem(CImage(jpg));
        slides[3].m_bkPicture = tif;
        CSlide video;
        video.AddItem(CVideo(mp4));
        slides.push_back(video);
        WriteClipShow("trip.ovk", slides);
        WriteClipShow("tiff_claims_133_megapixels.ovk",
                      {Picture(Medium("picture_tiff", "rlew-claims-133-megapixels.tif", "fax.tif"))});

        // Five slides with sounds s0.wav to s4.wav, then 4,400 records of one shared block.
        std::vector<CSlide> sounds;
        for (int k = 0; k < 5; ++k) {
            CSlide slide = Picture(png);
            slide.GetOwnSound().SetPath(Medium("audio_decoder", "wav-valid", qPrintable(QStringLiteral("s%1.wav").arg(k))),
                                        true);
            sounds.push_back(slide);
        }
        std::vector<const CSlide*> list;
        for (const CSlide& slide : sounds)
            list.push_back(&slide);
        const QString package = QDir(g_work).filePath(QStringLiteral("sounds.ovk"));
        if (!CProjTmpl::WriteClipShow(list, package))
            return 1;
        const filebundle::Bundle entries = ReadPackage(package);
        Write(CorpusPath("clipshow_wizard", QStringLiteral("records_share_one_block_272k.ovk")),
              SharedBlockPackage(entries.main, 4400));
    }
    return 0;
}
