// Typing in the caption editor of the slide settings sheet: one keystroke into the caption's
// text, the editor's change message handled at once (instead of after the editor's 200 ms
// pause) and the preview's next frame composed with the new text. Target: within 50 ms per
// keystroke, on a slide of a 1920 x 1080 photo with a caption of two lines.
#include "bench/support/BenchSheet.h"

#include "controls/CtrlTabPanel.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/Slide.h"
#include "core/TextCaption.h"
#include "dialogs/DlgPicConf.h"
#include "dialogs/DlgPicConfPage.h"
#include "dialogs/DlgPicConfTxt.h"
#include "editors/CtrlSlidePreview.h"
#include "editors/CtrlTxtEdit.h"
#include "platform/PostMessage.h"

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <benchmark/benchmark.h>

namespace {

void BM_CaptionKeystroke(benchmark::State& state)
{
    QTemporaryDir dir;
    QImage photo(1920, 1080, QImage::Format_RGB32);
    photo.fill(QColor(60, 110, 170));
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    photo.save(path, "JPG", 90);
    CAlbum album;
    CSlide slide;
    slide.SetDisplayDuration(5.0);
    slide.SetTransitionDuration(0.0);
    slide.AddItem(CImage(path));
    CTextCaption caption;
    caption.GetStyledText().SetText(QStringLiteral("A caption typed\r\nover two lines "));
    caption.SetTimes(0.0, 5.0);
    slide.AddCaption(caption, -1);
    album.AddSlide(slide);

    CDlgPicConfPage::ResetLastTab();
    CDlgPicConf sheet;
    sheet.SetSlide(album.GetSlide(0));
    sheet.show();
    QApplication::processEvents();
    CDlgPicConfPage* main = sheet.GetMainPage();
    CDlgPicConfPage_Txt* page = nullptr;
    for (int i = 0; i < static_cast<int>(main->GetSubPages().size()) && !page; ++i)
        if ((page = dynamic_cast<CDlgPicConfPage_Txt*>(main->GetSubPages()[std::size_t(i)]))) {
            main->GetTabPanel()->SetActivePage(i);
            main->OnTabChanged(false);
        }
    if (!page) {
        state.SkipWithError("no captions tab");
        return;
    }
    QTest::mouseClick(page->EditButton(), Qt::LeftButton);
    QPlainTextEdit* edit = page->Editor()->Edit();
    edit->moveCursor(QTextCursor::End);
    CCtrlSlidePreview* preview = main->GetPreview();
    int typed = 0;
    for (auto _ : state) {
        QTest::keyClick(edit, static_cast<char>('a' + typed++ % 26));
        platform::PostMessage(page, CDlgPicConfPage_Txt::kMsgEditorChanged, 0, 0);
        QApplication::processEvents();
        benchmark::DoNotOptimize(preview->GrabFrame());
        if (typed % 40 == 0) { // keep the caption at a realistic length
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("A caption typed"));
            edit->moveCursor(QTextCursor::End);
        }
    }
    state.counters["keystrokes"] = typed;
}

BENCHMARK(BM_CaptionKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return benchsheet::RunBenchmarks(argc, argv);
}
