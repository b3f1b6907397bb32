/*
 * Shows the main item of a slide in one of three groups of controls (video, picture, unreadable
 * file) and writes edits straight back into it. IsPageShown reads the item, fills the controls and
 * picks the group; the change handlers then go through Store, where ApplyToSlide copies the
 * controls into the item. m_group links the two directions: it says which controls hold the item's
 * values and so which ones may be stored. m_loading is set while code rather than the user moves
 * the controls, and the handlers return early on it. The wizard and the file replacement change
 * the slide itself and then load it into the preview again.
 */
#include "dialogs/DlgPicConfGen.h"

#include "editors/CtrlSlidePreview.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlEdit.h"
#include "controls/CtrlLabel.h"
#include "dialogs/PicConfLabel.h"
#include "controls/CtrlRange.h"
#include "controls/CtrlSlider.h"
#include "controls/OwnerDrawButton.h"
#include "core/AlbumItem.h"
#include "core/ControlServices.h"
#include "core/Slide.h"
#include "core/WindowServices.h"
#include "media/AnyDecoder.h"
#include "util/AppContext.h"
#include "util/Folders.h"
#include "util/NumberRange.h"
#include "util/PathUtil.h"
#include "util/TimeText.h"
#include "util/UiText.h"

#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned kTextTitle = 10204;
constexpr unsigned kTextFile = 10202;
constexpr unsigned kTextFormat = 10235;
constexpr unsigned kTextLength = 10192;
constexpr unsigned kTextStart = 10247;
constexpr unsigned kTextTrimLength = 10209;
constexpr unsigned kTextExtraTime = 10479;
constexpr unsigned kTextMultiPicture = 10194;
constexpr unsigned kTextBrightness = 10173;
constexpr unsigned kTextContrast = 10182;
constexpr unsigned kTextAutoLevels = 10358;
constexpr unsigned kTextReplace = 10232;
constexpr unsigned kTextMissing = 10480;
constexpr unsigned kTextBrowse = 10174;
constexpr unsigned kTextVideos = 10163;
constexpr unsigned kTextPictures = 10158;

// Widths of the caption column and of the value column beside it. ShowInfo also shortens the file
// name to kInfoWidth, so the label and the text limit change together.
constexpr int kCaptionsWidth = 100;
constexpr int kInfoWidth = 200;

// The sliders work in whole hundredths, -100 to 100 for an adjustment of -1.0 to 1.0, with a
// marker at the neutral 0. A click on the marker is reported to the parent as kMsgMarkerClicked,
// which OnMessage treats like a slider move.
CCtrlSlider* MakeSlider(QWidget* parent, int id)
{
    auto* slider = new CCtrlSlider(parent);
    slider->Create(parent, QRect(0, 0, 125, 20), id, 0, 0, CDlgPicConfPage_Gen::kMsgMarkerClicked);
    slider->setRange(-100, 100);
    slider->AddMarker(0);
    slider->SetMarkerClickMovesThumb(true);
    slider->SetOwner(parent);
    return slider;
}

// Hours only when there are any.
QString TimeText(double seconds)
{
    // A negative time is shown as zero. 3599 s still takes the form without hours, 3600 s the one
    // with them.
    return FormatLocaleTime(std::max(0.0, seconds), seconds >= 3600.0 ? 3 : 7);
}

// A caption with its colon, unless the text carries one already.
QString Caption(unsigned id)
{
    const QString text = LoadUiText(id);
    return text.endsWith(QLatin1Char(':')) ? text : text + QLatin1Char(':');
}

QString ChooseFile(bool video)
{
    QStringList files;
    if (video)
        BrowseFilesInUserFolder(kUserPictures, {QStringLiteral("mpg;mpeg;avi;mov;mp4;m4v;3gp")},
                                {LoadUiText(kTextVideos)}, files);
    else
        BrowseFilesInUserFolder(kUserPictures,
                                {QStringLiteral("jpg;jpeg;gif;bmp;png;tif;tiff;pcx;pgm;pct;pict;tga;wmf;eps")},
                                {LoadUiText(kTextPictures)}, files);
    // One file replaces one file, so further selected files are ignored; an empty list becomes an
    // empty path, which ReplaceFile takes as cancelled.
    return files.isEmpty() ? QString() : files.first();
}

} // namespace

QString CDlgPicConfPage_Gen::ShownFileName(const QString& path, const QFont& font, int width)
{
    // The middle goes first: the start names the file, the extension its kind.
    return QFontMetrics(font).elidedText(GetFileNamePart(path), Qt::ElideMiddle, width);
}

// The signals are connected last, after the controls are filled and hidden, so building the page
// cannot run a handler that stores into a slide.
CDlgPicConfPage_Gen::CDlgPicConfPage_Gen(QWidget* parent)
    : MessageHandler(parent)
{
    // The captions are one label of three lines. The text given to ShowInfo must keep the same
    // order, name, format, length, or values land beside the wrong caption.
    m_infoCaptions = MakePageLabel(this, kIdInfoCaptions,
                               QStringLiteral("%1\n%2\n%3").arg(Caption(kTextFile), Caption(kTextFormat),
                                                                 Caption(kTextLength)),
                               0);
    m_info = MakePageLabel(this, kIdInfo, QString(), 0);
    m_range = new CCtrlRange(this);
    m_range->Create(this, QRect(0, 0, 410, 14), kIdRange, kMsgRange);
    m_trimCaptions = MakePageLabel(this, kIdTrimCaptions,
                               QStringLiteral("%1\n%2").arg(Caption(kTextStart), Caption(kTextTrimLength)), SS_RIGHT);
    m_trim = MakePageLabel(this, kIdTrim, QString(), SS_RIGHT);
    m_extraLabel = MakePageLabel(this, kIdExtraLabel, Caption(kTextExtraTime), SS_RIGHT);
    m_multi = new CCtrlBtnMac(LoadUiText(kTextMultiPicture, UiTextEllipsis), this);
    m_multi->SetDlgCtrlID(kIdMultiPicture);
    m_extra = new CCtrlComboBox(this);
    m_extra->setEditable(true);
    // A typed time is used but not added to the list of suggestions.
    m_extra->setInsertPolicy(QComboBox::NoInsert);
    // The entries run from "0.00" to "60.00" with the two decimals of FormatExtraTime, because
    // ApplyToSlide compares the box text with that format to see whether the time was edited.
    for (int s = 0; s <= 60; ++s)
        m_extra->addItem(QString::number(double(s), 'f', 2));
    m_brightnessLabel = MakePageLabel(this, kIdBrightnessLabel, LoadUiText(kTextBrightness), SS_RIGHT);
    m_contrastLabel = MakePageLabel(this, kIdContrastLabel, LoadUiText(kTextContrast), SS_RIGHT);
    m_brightness = MakeSlider(this, kIdBrightness);
    m_contrast = MakeSlider(this, kIdContrast);
    m_autoLevels = new CCtrlCheckBoxMac(LoadUiText(kTextAutoLevels), this);
    m_autoLevels->SetDlgCtrlID(kIdAutoLevels);
    m_replace = new CCtrlBtnMac(LoadUiText(kTextReplace, UiTextEllipsis), this);
    m_replace->SetDlgCtrlID(kIdReplace);
    m_missing = MakePageLabel(this, kIdMissingLabel, LoadUiText(kTextMissing), SS_CENTER);
    m_missingReplace = new CCtrlBtnMac(LoadUiText(kTextBrowse, UiTextEllipsis), this);
    m_missingReplace->SetDlgCtrlID(kIdMissingReplace);
    // No item is known yet, so everything stays hidden until IsPageShown chooses a group.
    ShowGroup(Group::kNone);

    connect(m_range, &CCtrlRange::RangeNotify, this, [this](unsigned, int change, int) { OnTrimChanged(change); });
    for (CCtrlSlider* slider : {m_brightness, m_contrast}) {
        // valueChanged also comes from setValue in code, which is why loading a picture has to
        // happen under m_loading.
        connect(slider, &QSlider::valueChanged, this, [this] { OnSliderChanged(); });
    }
    connect(m_autoLevels, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { OnAutoLevels(); });
    // A pick from the list and typed text end in the same handler. Committing the same text twice
    // leaves the item as it is, since ApplyToSlide compares before it writes.
    connect(m_extra, &QComboBox::activated, this, [this](int) { OnExtraCommitted(); });
    connect(m_extra->lineEdit(), &QLineEdit::editingFinished, this, [this] { OnExtraCommitted(); });
    connect(m_multi, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { RunMultiPictureWizard(); });
    for (CCtrlBtnMac* button : {m_replace, m_missingReplace})
        connect(button, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { ReplaceFile(); });
}

QString CDlgPicConfPage_Gen::GetTitle() const
{
    return LoadUiText(kTextTitle);
}

// Text after the number is ignored: "2,5 s" captures "2,5", becomes "2.5" and gives 2.5. "abc" has
// no leading number and gives 0, and so does "-3". With "1.234,5" the match ends before the second
// separator and gives 1.234.
double CDlgPicConfPage_Gen::ParseExtraTime(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?(?:\\d+(?:[.,]\\d*)?|[.,]\\d+))"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return 0.0;
    QString digits = match.captured(1);
    digits.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = digits.toDouble(&ok);
    // Too many digits to hold read as infinite, and so as the longest.
    if (!ok && !std::isinf(value))
        return 0.0;
    // The upper limit keeps a huge or infinite entry from reaching the slide's duration.
    return value > 0.0 ? std::min(value, kSecondsRange.high) : 0.0;
}

QString CDlgPicConfPage_Gen::FormatExtraTime(double seconds)
{
    return QString::number(seconds, 'f', 2);
}

// 0.125 becomes 12.5 and then position 13, -0.125 becomes -13, and 1.7 stops at 100. Infinite
// values and NaN give the neutral 0; clamping before the cast keeps the result within int.
int CDlgPicConfPage_Gen::ToSliderPos(double value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::clamp(std::round(value * 100.0), -100.0, 100.0));
}

// The group is remembered as well as shown, because ApplyToSlide stores the controls of the
// current group and ignores the rest.
void CDlgPicConfPage_Gen::ShowGroup(Group group)
{
    m_group = group;
    const bool info = group == Group::kVideo || group == Group::kPicture;
    // The list type is spelled out because the controls have different classes, from which no
    // common pointer type would be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{m_infoCaptions, m_info})
        w->setVisible(info);
    for (QWidget* w : std::initializer_list<QWidget*>{m_range, m_trimCaptions, m_trim, m_extraLabel, m_multi, m_extra})
        w->setVisible(group == Group::kVideo);
    for (QWidget* w : std::initializer_list<QWidget*>{m_brightnessLabel, m_contrastLabel, m_brightness, m_contrast,
                                                      m_autoLevels, m_replace})
        w->setVisible(group == Group::kPicture);
    for (QWidget* w : std::initializer_list<QWidget*>{m_missing, m_missingReplace})
        w->setVisible(group == Group::kMissing);
}

// Also called after the wizard or a replacement to read the slide afresh. Without a main item the
// page reports that it cannot be shown and leaves its controls alone.
bool CDlgPicConfPage_Gen::IsPageShown()
{
    CSlide* slide = GetSlide();
    const CAlbumItem* item = slide ? slide->GetMainItem() : nullptr;
    if (!item)
        return false;
    // Filling the controls makes them send change signals. Without the flag a half-filled page
    // would be stored over the item being read.
    m_loading = true;
    // The file is probed on each call, so a file that has vanished or come back since the last
    // time moves the page to the matching group.
    const auto info = PLAnyDecoder::GetInfo(item->GetPath());
    if (!info) {
        ShowGroup(Group::kMissing);
    } else if (item->GetKind() == CAlbumItem::kindVideo) {
        LoadVideo(*item, info->GetWidth(), info->GetHeight());
        ShowGroup(Group::kVideo);
    } else if (item->GetKind() == CAlbumItem::kindImage) {
        LoadPicture(*item, info->GetWidth(), info->GetHeight());
        ShowGroup(Group::kPicture);
    }
    m_loading = false;
    update();
    return true;
}

void CDlgPicConfPage_Gen::LoadVideo(const CAlbumItem& item, int width, int height)
{
    const CSlide* slide = GetSlide();
    const double media = item.GetMediaDuration();
    double start = 0.0;
    double length = 0.0;
    item.GetTrim(&start, &length);
    // A stored length of 0 means up to the end of the clip. With 20 s of media, start 2 and length
    // 5 select 2 to 7, while start 2 and length 0 select 2 to 20.
    const double end = length > 0.0 ? start + length : media;
    m_range->SetRange(0.0, media);
    m_range->SetSelection(start, end);
    double display = 0.0;
    // The total duration minus the display time is what the selection must at least span: a total
    // of 8 s with 5 s of display gives a smallest gap of 3 s.
    slide->GetDurations(&display, nullptr, nullptr);
    // The clip always covers the transition and the extra time.
    m_range->SetMinGap(std::max(0.0, slide->GetTotalDuration() - display));
    m_extra->setEditText(FormatExtraTime(item.GetExtraTime()));
    UpdateTrimLabel();
    ShowInfo(item.GetPath(), QStringLiteral("%1 x %2\n%3 s").arg(width).arg(height).arg(TimeText(media)));
    // The same conditions as in RunMultiPictureWizard, so an enabled button does not lead to a
    // refusal there.
    m_multi->setEnabled(slide->CountItems(-1) > 1 && m_wizard != nullptr);
}

void CDlgPicConfPage_Gen::LoadPicture(const CAlbumItem& item, int width, int height)
{
    // A picture has no length; the dash fills the third row so that it still matches its caption.
    ShowInfo(item.GetPath(), QStringLiteral("%1 x %2\n-").arg(width).arg(height));
    m_autoLevels->SetCheck(item.m_bAutoLevels ? 1 : 0);
    m_brightness->setValue(ToSliderPos(item.m_brightness));
    m_contrast->setValue(ToSliderPos(item.m_contrast));
    // Automatic levels and manual adjustment exclude each other, so the sliders are locked while
    // the box is checked.
    m_brightness->setEnabled(!item.m_bAutoLevels);
    m_contrast->setEnabled(!item.m_bAutoLevels);
}

void CDlgPicConfPage_Gen::ShowInfo(const QString& path, const QString& rest)
{
    // One line per caption: a long name never wraps the values below it off their rows.
    m_info->SetText(ShownFileName(path, m_info->GetTextFont(), kInfoWidth) + QLatin1Char('\n') + rest);
    m_info->setToolTip(path);
}

// The second row is the length of the selection, not its end: 2 to 7 shows 2 s and 5 s.
void CDlgPicConfPage_Gen::UpdateTrimLabel()
{
    double start = 0.0;
    double end = 0.0;
    m_range->GetSelection(start, end);
    m_trim->SetText(QStringLiteral("%1 s\n%2 s").arg(TimeText(start), TimeText(end - start)));
}

// Writes the controls into the given slide, or into the page's own when null. The own item serves
// as the reference for what was really edited: an untouched control passes on the exact stored
// value, not the rounded one on display. A target whose main item is of another kind than the
// shown group is left unchanged.
void CDlgPicConfPage_Gen::ApplyToSlide(CSlide* slide)
{
    const CSlide* own = GetSlide();
    CSlide* target = slide ? slide : GetSlide();
    const CAlbumItem* source = own ? own->GetMainItem() : nullptr;
    CAlbumItem* item = target ? target->GetMainItem() : nullptr;
    if (!source || !item)
        return;
    // What the controls show of the own item stays as the item holds it: showing rounds it.
    if (m_group == Group::kVideo && item->GetKind() == CAlbumItem::kindVideo) {
        double start = 0.0;
        double end = 0.0;
        m_range->GetSelection(start, end);
        double length = end - start;
        double shownStart = 0.0;
        double shownLength = 0.0;
        source->GetTrim(&shownStart, &shownLength);
        // An untouched selection takes over the stored length. For a 12 s clip stored as start 0,
        // length 0 the range shows 0 to 12; writing 12 would turn "to the end" into a fixed
        // length.
        if (start == shownStart && end == (shownLength > 0.0 ? shownStart + shownLength : source->GetMediaDuration()))
            length = shownLength; // 0 still runs to the end of the clip
        const QString extraText = m_extra->currentText();
        // A stored 1.2345 is shown as "1.23"; as long as the text still reads "1.23", 1.2345 is
        // kept.
        const double extra =
            extraText == FormatExtraTime(source->GetExtraTime()) ? source->GetExtraTime() : ParseExtraTime(extraText);
        double oldStart = 0.0;
        double oldLength = 0.0;
        item->GetTrim(&oldStart, &oldLength);
        // With nothing changed, neither the slide's duration is refitted nor the item announced as
        // changed.
        if (start == oldStart && length == oldLength && extra == item->GetExtraTime())
            return;
        item->SetTrim(start, length);
        // Sound that is not separate belongs to the clip and must be cut at the same points, or
        // picture and sound would drift apart. Separate sound keeps its own trim.
        int separate = 1;
        CMusicFile& sound = item->GetAudio(&separate);
        if (!separate)
            sound.SetTrim(start, length);
        item->SetExtraTime(extra);
        // Comes after the trim and the extra time, so the duration is fitted with both new values
        // in the item.
        target->FitDurationToVideo(-1.0);
    } else if (m_group == Group::kPicture && item->GetKind() == CAlbumItem::kindImage) {
        // A stored 0.127 puts the slider at 13. Left there it stays 0.127; moved to 14 it becomes
        // 0.14.
        auto adjustment = [](const CCtrlSlider* slider, double stored) {
            return slider->value() == ToSliderPos(stored) ? stored : slider->value() / 100.0;
        };
        const int autoLevels = m_autoLevels->GetCheck() ? 1 : 0;
        const double brightness = adjustment(m_brightness, source->m_brightness);
        const double contrast = adjustment(m_contrast, source->m_contrast);
        if (autoLevels == item->m_bAutoLevels && brightness == item->m_brightness && contrast == item->m_contrast)
            return;
        item->m_bAutoLevels = autoLevels;
        item->m_brightness = brightness;
        item->m_contrast = contrast;
    } else {
        return;
    }
    item->NotifyChanged();
}

// The change is announced after the item holds the new values, even when they turned out equal to
// the old ones.
void CDlgPicConfPage_Gen::Store()
{
    ApplyToSlide(nullptr);
    NotifySlideChanged();
}

void CDlgPicConfPage_Gen::OnTrimChanged(int code)
{
    if (code == CCtrlRange::ChangeNone || m_loading)
        return;
    UpdateTrimLabel();
    // Storing comes before the preview is updated, since the trim and the total duration below are
    // read back from the slide and storing may have refitted it.
    Store();
    CSlide* slide = GetSlide();
    const CAlbumItem* item = slide ? slide->GetMainItem() : nullptr;
    if (!item || item->GetKind() != CAlbumItem::kindVideo || !Preview())
        return;
    double start = 0.0;
    double length = 0.0;
    item->GetTrim(&start, &length);
    // Trim 2 with length 5 plays 2 to 7; a length of 0 is passed on as an end of -1 instead of a
    // computed one.
    Preview()->SetVideoRange(start, length > 0.0 ? start + length : -1.0, 0.0, -1.0, false, true);
    Preview()->SetDuration(slide->GetTotalDuration());
    // The preview jumps to the edge that was dragged. When the whole selection moved, it does not
    // seek.
    if (code == CCtrlRange::ChangeStart)
        Preview()->Seek(0.0, true);
    else if (code == CCtrlRange::ChangeEnd)
        Preview()->Seek(1.0, true);
}

void CDlgPicConfPage_Gen::OnSliderChanged()
{
    if (m_loading)
        return;
    Store();
    if (Preview())
        Preview()->SetAdjust(false, m_brightness->value() / 100.0, m_contrast->value() / 100.0);
}

// Switching in either direction puts both sliders back to 0. This happens under m_loading, so the
// two resets and the new check state are stored once, together, instead of as three separate
// changes.
void CDlgPicConfPage_Gen::OnAutoLevels()
{
    if (m_loading)
        return;
    const bool on = m_autoLevels->GetCheck() != 0;
    m_loading = true;
    m_brightness->setValue(0);
    m_contrast->setValue(0);
    m_loading = false;
    m_brightness->setEnabled(!on);
    m_contrast->setEnabled(!on);
    Store();
    if (Preview())
        Preview()->SetAdjust(on, 0.0, 0.0);
}

// A typed "2,5" is stored as 2.5 and comes back as "2.50"; text without a number comes back as
// "0.00". The flag keeps the rewritten controls from starting another store.
void CDlgPicConfPage_Gen::OnExtraCommitted()
{
    if (m_loading)
        return;
    Store();
    // The box shows what was stored; the range keeps the gap of the new extra time.
    if (const CSlide* slide = GetSlide(); slide && slide->GetMainItem()) {
        m_loading = true;
        m_extra->setEditText(FormatExtraTime(slide->GetMainItem()->GetExtraTime()));
        double display = 0.0;
        slide->GetDurations(&display, nullptr, nullptr);
        m_range->SetMinGap(std::max(0.0, slide->GetTotalDuration() - display));
        m_loading = false;
    }
}

bool CDlgPicConfPage_Gen::RunMultiPictureWizard()
{
    CSlide* slide = GetSlide();
    if (!slide || slide->CountItems(-1) <= 1 || !m_wizard)
        return false;
    // The copy is taken before the factory runs, because the wizard receives the slide itself and
    // works on it directly.
    const CSlide backup(*slide);
    std::unique_ptr<QDialog> wizard = m_wizard(this, *slide);
    if (!wizard)
        return false;
    // The preview lets go of the slide first, since the wizard may replace the items it is
    // showing.
    if (Preview())
        Preview()->LoadSlide(nullptr, false);
    const bool finished = GetAppContext().RunSheetModalPaused(*wizard) == kWizardFinished;
    // The wizard was given a reference to the slide, so it is destroyed before the page reads the
    // slide again or the backup overwrites it.
    wizard.reset();
    if (finished)
        IsPageShown();
    else
        slide->CopyFrom(backup);
    // By now the slide is final, either finished or restored, and the preview can load it again.
    if (Preview())
        Preview()->LoadSlide(slide, false);
    NotifySlideChanged();
    return finished;
}

bool CDlgPicConfPage_Gen::ReplaceFile()
{
    CSlide* slide = GetSlide();
    const CAlbumItem* item = slide ? slide->GetMainItem() : nullptr;
    if (!item)
        return false;
    // The item's kind decides which files are offered, even when the old file can no longer be
    // read.
    const bool video = item->GetKind() == CAlbumItem::kindVideo;
    const QString path = m_chooser ? m_chooser(video) : ChooseFile(video);
    if (path.isEmpty())
        return false;
    CPathReplaceMap map;
    map.insert(item->GetPath(), path);
    // The item pointer is not used after this; IsPageShown fetches the main item again and, if the
    // new file can be read, leaves the group for missing files.
    slide->ReplacePaths(map);
    IsPageShown();
    if (Preview())
        Preview()->LoadSlide(slide, false);
    if (PathBox())
        PathBox()->setText(path);
    NotifySlideChanged();
    return true;
}

// A marker click goes the same way as a drag; storing an unchanged position again leaves the item
// as it is.
void CDlgPicConfPage_Gen::OnMessage(const platform::MessageEvent& message)
{
    if (message.Message() == kMsgMarkerClicked)
        OnSliderChanged();
}

// Groups that are not visible together share space: the multi-picture and replace buttons have the
// same rectangle. A control moved here must be checked against its own group.
void CDlgPicConfPage_Gen::resizeEvent(QResizeEvent* event)
{
    CDlgPicConfPage_subpg::resizeEvent(event);
    const QRect r = rect().adjusted(30, 20, -30, -20);
    const int L = r.left();
    const int T = r.top();
    // QRect::right() is the last pixel inside, so 1 is added to get the edge. On a page 600 wide L
    // is 30 and E is 570, and the 410 wide range starts at 160.
    const int E = r.right() + 1;
    const int B = r.bottom() + 1;
    const int M = (T + B) / 2;
    m_infoCaptions->setGeometry(L, T, kCaptionsWidth, 50);
    m_info->setGeometry(L + kCaptionsWidth, T, kInfoWidth, 50);
    m_range->setGeometry(E - 410, T + 70, 410, 14);
    m_trimCaptions->setGeometry(E - 190, T, 100, 30);
    m_trim->setGeometry(E - 70, T, 70, 30);
    m_extraLabel->setGeometry(E - 240, T + 35, 150, 24);
    m_multi->setGeometry(L, T + 60, 80, 24);
    m_extra->setGeometry(E - 70, T + 30, 70, 24);
    m_brightnessLabel->setGeometry(E - 215, T + 32, 80, 22);
    m_contrastLabel->setGeometry(E - 215, T + 64, 80, 22);
    m_brightness->setGeometry(E - 125, T + 32, 125, 20);
    m_contrast->setGeometry(E - 125, T + 64, 125, 20);
    // The check box is as wide as its text needs, so a longer translation grows to the left and
    // stays aligned at the right edge.
    const int checkWidth = m_autoLevels->sizeHint().width();
    m_autoLevels->setGeometry(E - checkWidth, T, checkWidth, 20);
    m_replace->setGeometry(L, T + 60, 80, 24);
    m_missing->setGeometry(L, M - 30, E - L, 30);
    m_missingReplace->setGeometry((E + L) / 2 - 40, M, 80, 24);
}

void CDlgPicConfPage_Gen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}
