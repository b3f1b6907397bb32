/*
 * Edits the pan and zoom keyframes of the items on a slide. A keyframe holds zoom, rotation,
 * opacity, position and a time that is a fraction of the slide's duration; the controls show the
 * time in seconds and the position in percent. SetSlide stores the slide and Reload fills the
 * controls. The children's messages arrive in OnMessage, whose handlers write into the current
 * keyframe, notify the item and send a code to the owner. Edits that replace or insert keyframes
 * reload the navigator, so that its entries match the item again.
 */
#include "editors/CtrlPanZoom.h"

#include "controls/CtrlComboBox.h"
#include "controls/CtrlCommand.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlImgList.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlMenu.h"
#include "controls/CtrlSlider.h"
#include "controls/DefaultButton.h"
#include "controls/MsgBox.h"
#include "core/AlbumItem.h"
#include "core/Slide.h"
#include "platform/LangPack.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/PathUtil.h"
#include "util/UiText.h"

#include <QDialog>
#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

constexpr unsigned kTextZoom = 10272;
constexpr unsigned kTextRotation = 10237;
constexpr unsigned kTextOpacity = 10218;
constexpr unsigned kTextPosition = 10223;
constexpr unsigned kTextKeyframe = 10212;
constexpr unsigned kTextMotion = 10260;
constexpr unsigned kTextHold = 10500;
constexpr unsigned kTextHoldButton = 10166;
constexpr unsigned kTextMotionFirst = 10501;
constexpr unsigned kTextStart = 10353;
constexpr unsigned kTextMiddle = 10352;
constexpr unsigned kTextEnd = 10351;
constexpr unsigned kTextCaption = 10349;
constexpr unsigned kTextTooClose = 10350;
constexpr unsigned kTextHoldTooShort = 10518;
constexpr unsigned kTextHoldQuestion = 10519;
constexpr unsigned kTextOk = 10217;
constexpr unsigned kTextCancel = 10177;
constexpr unsigned kTextPlaceholder = 10238;
constexpr unsigned kTextNone = 10214;
constexpr unsigned kFieldMessage = 1124; // the hold dialog's field
// Tolerance for comparing time fractions, so that a gap exactly at a limit is not refused because
// of floating-point rounding.
constexpr double kEpsilon = 1e-9;
// The size of the item choice's pictures when the placeholder icon is missing.
constexpr int kFallbackIconSize = 24;
constexpr QRgb kThumbBackground = 0xFFFFFFFF;

CCtrlLabel* MakeLabel(const QString& text, unsigned style, QWidget* parent, int id)
{
    auto* label = new CCtrlLabel(parent);
    label->SetDlgCtrlID(id);
    label->SetStyle(style | SS_CENTERIMAGE);
    label->SetBkColor(Qt::white);
    label->SetText(text);
    return label;
}

CCtrlEditNumeric* MakeBox(QWidget* parent, int id, int wholeDigits)
{
    auto* box = new CCtrlEditNumeric(parent, wholeDigits, 2);
    box->SetDlgCtrlID(id);
    box->AllowNegative(true);
    return box;
}

// Puts the number in place of the first "%d": "A %d" with 3 gives "A 3". The loaded text is never
// used as a printf format, and a text without the mark comes back unchanged.
QString WithNumber(QString text, int number)
{
    const qsizetype at = text.indexOf(QStringLiteral("%d"));
    if (at >= 0)
        text.replace(at, 2, QString::number(number));
    return text;
}

// The hold question: a field over the allowed range and OK / Cancel.
class CDlgPause : public platform::MessageHandler<QDialog> {
public:
    CDlgPause(double minimum, double maximum, QWidget* parent)
        : MessageHandler(parent)
    {
        setWindowTitle(LoadUiText(kTextHold));
        resize(300, 200);
        m_caption = MakeLabel(LoadUiText(kTextHoldQuestion), SS_CENTER, this, -1);
        m_caption->SetFont(GetFontMgr().GetFont(3, 8, false, false));
        // The range is in seconds and the start value is 0. The field is a child of the dialog, so
        // its message arrives in OnMessage below.
        m_field = new CCtrlPanZoom::CField(LoadUiText(kTextHold), minimum, maximum, 0.0, 0.0, 4096, kFieldMessage, this);
        m_ok = new CCtrlBtnMac(LoadUiText(kTextOk), this);
        m_ok->SetDlgCtrlID(1);
        m_cancel = new CCtrlBtnMac(LoadUiText(kTextCancel), this);
        m_cancel->SetDlgCtrlID(2);
        connect(m_ok, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) {
            // Reads the field again, so that the result also holds a number typed just before the
            // click. GetValue limits it to the range.
            m_hold = m_field->GetValue();
            accept();
        });
        connect(m_cancel, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { reject(); });
        SetDefaultButton(*this, m_ok);
    }
    double Hold() const { return m_hold; }

protected:
    void OnMessage(const platform::MessageEvent& m) override
    {
        if (m.Message() == kFieldMessage)
            m_hold = m_field->GetValue();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QDialog::resizeEvent(event);
        const QRect r = rect().adjusted(10, 10, -10, -10);
        m_caption->setGeometry(r.left(), r.top(), r.width(), 70);
        m_field->setGeometry(r.left() + (r.width() - 240) / 2, r.top() + 75, 240, 22);
        // QRect::right() and bottom() name the last pixel inside, hence the + 1. In a dialog 300
        // wide, r.right() is 289, so OK starts at 120 and Cancel ends at 290.
        m_ok->setGeometry(r.right() + 1 - 170, r.bottom() + 1 - 24, 80, 24);
        m_cancel->setGeometry(r.right() + 1 - 80, r.bottom() + 1 - 24, 80, 24);
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }

private:
    CCtrlLabel* m_caption;
    CCtrlPanZoom::CField* m_field;
    CCtrlBtnMac* m_ok;
    CCtrlBtnMac* m_cancel;
    double m_hold = 0.0;
};

} // namespace

// ---- Field ---------------------------------------------------------------------------------

CCtrlPanZoom::CField::CField(const QString& caption, double minimum, double maximum, double def, double base, int id,
                             unsigned message, QWidget* parent)
    : MessageHandler(parent)
    , m_min(minimum)
    , m_max(std::max(minimum, maximum))
    , m_default(def)
    , m_base(base)
    , m_id(id)
    , m_message(message)
{
    m_label = MakeLabel(caption, SS_RIGHT, this, 4096);
    m_slider = new CCtrlSlider(this);
    m_slider->SetDlgCtrlID(4098);
    m_slider->SetOwner(this);
    m_slider->SetMarkerClickMovesThumb(true);
    m_slider->Create(this, QRect(0, 0, 125, 20), 4098, CCtrlSlider::kMarkerMoving, CCtrlSlider::kMarkerDropped, 1024);
    // The slider works in whole positions, a hundred to a unit. The zoom range 0.125 to 8 with
    // base 2 becomes -300 to 300, which puts zoom 1 in the middle.
    m_slider->setRange(ToPosition(m_min), ToPosition(m_max));
    m_slider->AddMarker(ToPosition(m_default));
    m_box = new CCtrlEditNumeric(this, 9, 2);
    m_box->SetDlgCtrlID(4097);
    m_box->AllowNegative(m_min < 0.0);
    m_box->setFont(GetFontMgr().GetFont(6, 8, false, false));
    // m_setting is true while SetValue or OnSlider writes to the controls, so those changes are
    // not taken for the user's. A change while the slider is held down is reported as live.
    connect(m_slider, &QAbstractSlider::valueChanged, this, [this](int) {
        if (!m_setting)
            OnSlider(m_slider->isSliderDown());
    });
    // Sends the final, not live, message after a drag, even if the value did not move since the
    // last live one.
    connect(m_slider, &QAbstractSlider::sliderReleased, this, [this] { OnSlider(false); });
    connect(m_box, &CCtrlEdit::EditNotify, this, [this](int code, int) {
        // Both codes take over the typed number: SetValue limits it and moves the slider, then the
        // owner hears of a finished change.
        if (code == 0 || code == 13) {
            SetValue(m_box->GetValue());
            Notify(false);
        }
    });
    SetValue(m_default);
}

// Maps a value to a slider position. With a base the scale is logarithmic: for base 2, value 2
// gives 100 and 0.5 gives -100. Without one, 0.25 gives 25. The logarithm needs a positive value,
// so zero and below take the linear way.
int CCtrlPanZoom::CField::ToPosition(double value) const
{
    if (m_base > 0.0 && value > 0.0)
        return static_cast<int>(std::lround(100.0 * std::log(value) / std::log(m_base)));
    return static_cast<int>(std::lround(100.0 * value));
}

// The reverse of ToPosition: with base 2, position 200 gives 4 and position 0 gives 1; without a
// base, 25 gives 0.25.
double CCtrlPanZoom::CField::FromPosition(int position) const
{
    return m_base > 0.0 ? std::pow(m_base, position / 100.0) : position / 100.0;
}

// Shows a value without telling the owner. A value that is not finite becomes the default, and the
// rest is limited to the range.
void CCtrlPanZoom::CField::SetValue(double value)
{
    if (!std::isfinite(value))
        value = m_default;
    value = std::clamp(value, m_min, m_max);
    // Without the flag, moving the slider would run OnSlider and replace the number with the
    // slider's coarser one. Zoom 5 lands on position 232, which reads back as 4.99.
    m_setting = true;
    m_box->SetValue(std::round(value * 100.0) / 100.0);
    m_slider->setValue(ToPosition(value));
    m_setting = false;
}

double CCtrlPanZoom::CField::GetValue() const
{
    // The box, not the slider, holds the value, at two decimals. It is limited again because the
    // box can contain a typed number that SetValue has not seen yet.
    return std::clamp(m_box->GetValue(), m_min, m_max);
}

void CCtrlPanZoom::CField::OnSlider(bool live)
{
    m_setting = true;
    m_box->SetValue(std::round(FromPosition(m_slider->value()) * 100.0) / 100.0);
    m_setting = false;
    Notify(live);
}

void CCtrlPanZoom::CField::Notify(bool live)
{
    QObject* owner = parent();
    // The receiver gets the field's id in wParam and 1 in lParam while the slider is being
    // dragged, 0 for a finished change.
    if (m_message && owner)
        controls::SendCtrlMessage(owner, m_message, m_id, live ? 1 : 0);
}

void CCtrlPanZoom::CField::OnMessage(const platform::MessageEvent& m)
{
    // A click on the default marker.
    if (m.Message() == 1024) {
        SetValue(m_default);
        Notify(false);
    }
}

void CCtrlPanZoom::CField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int W = width();
    const int H = height();
    // Slider and box keep their sizes at the right edge and the label gets the rest. At width 250
    // the label ends at 65, the slider runs from 75 to 200 and the box from 205 to 250.
    m_label->setGeometry(0, (H - 22) / 2, std::max(W - 185, 0), 22);
    m_slider->setGeometry(W - 175, (H - 20) / 2, 125, 20);
    m_box->setGeometry(W - 45, (H - 22) / 2, 45, 22);
}

// ---- Navigator -----------------------------------------------------------------------------

QWidget* CCtrlPanZoom::CPrevNext::CreateItemWnd(QWidget* parent, int id)
{
    m_item = new QWidget(parent);
    m_item->setObjectName(QStringLiteral("CItem%1").arg(id));
    m_item->setAutoFillBackground(true);
    QPalette palette = m_item->palette();
    palette.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    m_item->setPalette(palette);
    m_name = MakeLabel(QString(), SS_RIGHT, m_item, 4096);
    m_name->SetBkColor(QColor(0xC0, 0xC0, 0xC0));
    m_time = MakeBox(m_item, 4097, 5);
    // MakeBox allows negative numbers for the position boxes; a time cannot be negative.
    m_time->AllowNegative(false);
    m_unit = MakeLabel(QStringLiteral("s"), SS_LEFT, m_item, 4098);
    m_unit->SetBkColor(QColor(0xC0, 0xC0, 0xC0));
    connect(m_time, &CCtrlEdit::EditNotify, m_item, [this](int code, int) {
        if (code != 0 && code != 13)
            return;
        // The seconds travel as the bit pattern of a 32-bit float inside the integer parameter,
        // and CCtrlPanZoom::OnMessage turns it back. A plain conversion to an integer would lose
        // the fraction.
        const float seconds = static_cast<float>(m_time->GetValue());
        controls::SendCtrlMessage(parentWidget(), kMsgTime, static_cast<qint64>(std::bit_cast<std::uint32_t>(seconds)),
                                  0);
    });
    return m_item;
}

void CCtrlPanZoom::CPrevNext::ShowItem(const QString& name)
{
    // The label, the box and the unit exist once CreateItemWnd has run; before that the methods
    // here do nothing.
    if (!m_name)
        return;
    m_name->SetText(name);
    // The label is as wide as its text, so a new name moves the box and the unit too.
    LayoutItem();
    m_item->update();
}

QString CCtrlPanZoom::CPrevNext::ShownName() const
{
    return m_name ? m_name->GetText() : QString();
}

void CCtrlPanZoom::CPrevNext::SetTime(double seconds)
{
    if (m_time)
        m_time->SetValue(std::round(seconds * 100.0) / 100.0);
}

void CCtrlPanZoom::CPrevNext::LayoutItem()
{
    if (!m_item)
        return;
    const int nameWidth = QFontMetrics(m_name->font()).horizontalAdvance(m_name->GetText()) + 4;
    // Name, box and unit are centred as one group, with gaps of 5 and 3. In an item 240 wide, a
    // name width of 77 gives a total of 140: the name starts at 50, the box at 132 and the unit at
    // 180. A group that is too wide starts at 0.
    const int total = nameWidth + 5 + 45 + 3 + 10;
    int x = std::max((m_item->width() - total) / 2, 0);
    const int y = (m_item->height() - 22) / 2;
    m_name->setGeometry(x, y, nameWidth, 22);
    x += nameWidth + 5;
    m_time->setGeometry(x, y, 45, 22);
    x += 48;
    m_unit->setGeometry(x, y, 10, 22);
}

// ---- Editor --------------------------------------------------------------------------------

// The items' thumbnails, brought down to the size of the item choice's pictures on the
// worker's thread.
class CCtrlPanZoom::CItemThumbs : public CExtThumbMgr {
public:
    explicit CItemThumbs(QSize size) : m_size(size) {}
    // The worker calls OnThumbnail, which needs m_size, so it must be stopped while this derived
    // part still exists.
    ~CItemThumbs() override { Stop(); }

protected:
    void OnThumbnail(std::uint32_t, QImage& thumb) override
    {
        thumb = CCtrlImgList::Fit(thumb, m_size, kThumbBackground);
    }

private:
    const QSize m_size;
};

CCtrlPanZoom::CCtrlPanZoom(unsigned notifyMessage, QWidget* parent)
    : MessageHandler(parent)
    , m_notifyMessage(notifyMessage)
{
    setObjectName(QStringLiteral("CCtrlPanZoom"));
    // Zoom alone has a base, so equal slider steps multiply it; rotation and opacity are linear.
    // The fields share one message and are told apart by id in OnField.
    m_zoom = new CField(LoadUiText(kTextZoom), 0.125, 8.0, 1.0, 2.0, kIdZoom, kMsgField, this);
    m_rotation = new CField(LoadUiText(kTextRotation), -1.0, 1.0, 0.0, 0.0, kIdRotation, kMsgField, this);
    m_opacity = new CField(LoadUiText(kTextOpacity), 0.0, 1.0, 1.0, 0.0, kIdOpacity, kMsgField, this);
    m_positionLabel = MakeLabel(LoadUiText(kTextPosition), SS_RIGHT, this, 4103);
    m_x = MakeBox(this, kIdX, 9);
    m_centre = MakeLabel(QStringLiteral("x"), SS_CENTER, this, 4102);
    m_centre->SetLinkMode(true, true);
    m_y = MakeBox(this, kIdY, 9);
    m_menu = new CCtrlBtnMenu(kMenuKeyframe, LoadUiText(kTextKeyframe, UiTextLower), this);
    m_menu->SetDlgCtrlID(4104);
    m_menu->SetModifyCallback(this);
    m_menu->SetOwner(this);
    m_navigator = new CPrevNext();
    m_navigator->Create(QRect(0, 0, 240, 22), this, 4108);
    m_navigator->SetOwner(this);
    m_motionLabel = MakeLabel(LoadUiText(kTextMotion), SS_RIGHT, this, 4111);
    m_motion = new CCtrlComboBox(this);
    // The entry numbers 0 to 3 are stored as the keyframe's curve, so the order of these texts
    // must not change.
    for (unsigned i = 0; i < 4; ++i)
        m_motion->addItem(LoadUiText(kTextMotionFirst + i));
    m_holdLabel = MakeLabel(LoadUiText(kTextHold), SS_RIGHT, this, 4109);
    m_hold = new CCtrlBtnMac(LoadUiText(kTextHoldButton), this);
    m_hold->SetDlgCtrlID(4110);
    m_items = new CCtrlComboBox(this);
    m_items->setObjectName(QStringLiteral("4096"));
    m_items->hide();
    QImage icon = QImage::fromData(platform::LangPack::Instance().Resource(QStringLiteral("icons"), kIconPlaceholder));
    // The placeholder icon sets the size of the pictures in the item choice and of the thumbnails.
    // If it cannot be loaded, a transparent picture takes its place so that the list still has
    // both of its fixed images.
    const QSize iconSize = icon.isNull() ? QSize(kFallbackIconSize, kFallbackIconSize) : icon.size();
    if (icon.isNull()) {
        icon = QImage(iconSize, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
    }
    QImage none(iconSize, QImage::Format_ARGB32_Premultiplied);
    none.fill(Qt::transparent);
    m_itemImages = std::make_unique<CCtrlImgList>();
    m_itemImages->Create(iconSize.width(), iconSize.height(), kThumbBackground);
    // FillItems refers to these two by kImagePlaceholder and kImageNone, so the order of the Add
    // calls must fit those constants, and thumbnails may be added only after them.
    m_itemImages->Add(icon);
    m_itemImages->Add(none);
    m_items->SetImageList(m_itemImages.get());
    m_thumbs = std::make_unique<CItemThumbs>(iconSize);

    // QComboBox sends activated for a choice by the user but not for setCurrentIndex, so filling
    // the lists and showing a keyframe do not start an edit.
    connect(m_items, &QComboBox::activated, this, [this](int entry) { OnItemChosen(entry); });
    connect(m_x, &CCtrlEdit::EditNotify, this, [this](int code, int) {
        if (code == 0 || code == 13)
            OnPositionBox(kIdX);
    });
    connect(m_y, &CCtrlEdit::EditNotify, this, [this](int code, int) {
        if (code == 0 || code == 13)
            OnPositionBox(kIdY);
    });
    connect(m_centre, &CCtrlLabel::LinkNotify, this, [this](int, CCtrlLabel*) { OnCentre(); });
    connect(m_motion, &QComboBox::activated, this, [this](int entry) { OnMotion(entry); });
    connect(m_hold, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { OnHold(); });

    // OnHold asks and warns through these two function members, so they can be replaced. An empty
    // result means that the user cancelled and nothing is inserted.
    askHold = [this](double minimum, double maximum) -> std::optional<double> {
        CDlgPause dialog(minimum, maximum, this);
        if (GetAppContext().RunModalPaused(dialog) != QDialog::Accepted)
            return std::nullopt;
        return dialog.Hold();
    };
    warn = [this](unsigned text) {
        MsgBox(this, LoadUiText(text), LoadUiText(kTextCaption), MB_OK | MB_ICONWARNING);
    };
    // Nothing can be edited until Reload finds an item with keyframes.
    EnableControls(false);
}

CCtrlPanZoom::~CCtrlPanZoom()
{
    // The worker must end before the members it reports to go away. The item choice is a child
    // widget and outlives m_itemImages, so it has to let go of that list first.
    m_thumbs->Stop();
    m_items->SetImageList(nullptr);
}

// Stores the slide but leaves the controls and the item entries as they were; call Reload next,
// before anything uses the old entries' item pointers.
void CCtrlPanZoom::SetSlide(CSlide* slide, bool showItemChoice)
{
    m_slide = slide;
    if (showItemChoice != m_showItems) {
        m_showItems = showItemChoice;
        m_items->setVisible(showItemChoice);
    }
}

// With the choice hidden the slide's main item is edited, otherwise the item behind the selected
// entry. The result can be null: no slide, no selection, or the "none" entry, which carries a null
// pointer.
CAlbumItem* CCtrlPanZoom::GetCurrentItem() const
{
    if (!m_slide)
        return nullptr;
    if (!m_showItems)
        return m_slide->GetMainItem();
    const int entry = m_items->currentIndex();
    return entry >= 0 ? static_cast<CAlbumItem*>(m_items->itemData(entry).value<void*>()) : nullptr;
}

int CCtrlPanZoom::GetItemComboSel() const
{
    return m_showItems ? m_items->currentIndex() : 0;
}

void CCtrlPanZoom::FillItems()
{
    // The worker stops before its images and the open requests are cleared, so that results from
    // the former fill are not matched to the new entries.
    m_thumbs->Stop();
    m_thumbs->GetImageList().Clear();
    m_thumbRequests.Clear();
    const int previous = m_items->currentIndex();
    m_items->clear();
    CExtThumbMgr::PathMap wanted;
    if (m_slide) {
        for (const auto& item : m_slide->GetItems()) {
            QString name;
            int image = kImageNone;
            if (item->GetKind() == CAlbumItem::kindSample) {
                name = WithNumber(LoadUiText(kTextPlaceholder), static_cast<const CImageSamp&>(*item).m_number);
                image = kImagePlaceholder;
            } else {
                const QString& path = item->GetPath();
                name = GetFileNamePart(path);
                // Pictures are kept by path across fills. A path that is already in the list needs
                // no new thumbnail; any other starts with the empty picture until OnThumbReady
                // brings its own.
                image = m_itemImages->Find(path);
                if (image < 0) {
                    image = kImageNone;
                    if (!path.isEmpty())
                        wanted[m_thumbRequests.Add(reinterpret_cast<quintptr>(item.get()), path)] = path;
                }
            }
            m_items->addItem(name, QVariant::fromValue(static_cast<void*>(item.get())));
            m_items->SetItemImage(m_items->count() - 1, image);
        }
    }
    // The list is never left empty: the "none" entry with its null item keeps index 0 valid while
    // GetCurrentItem returns null.
    if (m_items->count() == 0) {
        m_items->addItem(LoadUiText(kTextNone, UiTextParens), QVariant::fromValue(static_cast<void*>(nullptr)));
        m_items->SetItemImage(0, kImageNone);
        m_items->setCurrentIndex(0);
        return;
    }
    // Keeps the selected position if it still exists and otherwise takes the last entry: position
    // 2 with two items left becomes 1, and a first fill with no earlier selection also ends on the
    // last item.
    m_items->setCurrentIndex(previous >= 0 && previous < m_items->count() ? previous : m_items->count() - 1);
    m_thumbs->StartPaths(this, -1, wanted);
}

void CCtrlPanZoom::OnThumbReady(std::uint32_t key, int image)
{
    // Taking the request removes it, so a key is answered once. An unknown key or a failed
    // thumbnail leaves the entry's picture alone.
    const std::optional<CThumbRequests::Request> request = m_thumbRequests.Take(key);
    if (!request || image < 0)
        return;
    // Another item with the same path may have brought this picture already; it is then used again
    // instead of being added twice.
    int index = m_itemImages->Find(request->path);
    if (index < 0)
        index = m_itemImages->AddThumb(request->path, m_thumbs->GetImageList().Image(image));
    if (index < 0)
        return;
    // The entry of the item, looked up among the slide's items (an entry's pointer is only
    // followed while the slide still holds that item).
    const auto itemOf = [this](int entry) { return reinterpret_cast<quintptr>(m_items->itemData(entry).value<void*>()); };
    const auto pathOf = [this, itemOf](int entry) {
        if (m_slide)
            for (const auto& item : m_slide->GetItems())
                if (reinterpret_cast<quintptr>(item.get()) == itemOf(entry))
                    return item->GetPath();
        return QString();
    };
    // The entries may have changed since the request, so the row is searched by item and path and
    // not remembered.
    const int entry = CThumbRequests::FindRow(*request, m_items->count(), itemOf, pathOf);
    if (entry >= 0)
        m_items->SetItemImage(entry, index);
}

void CCtrlPanZoom::OnItemChosen(int entry)
{
    Send(kItemChosen, entry);
    LoadItem(GetCurrentItem());
}

double CCtrlPanZoom::GetSlideDuration() const
{
    return m_slide ? m_slide->GetTotalDuration() : 0.0;
}

// Index and record agree: either both name a keyframe the item holds, or the result is -1 and the
// record null. The record is read from the item, not from the navigator's item data.
int CCtrlPanZoom::GetCurrentKeyframe(CPZKeyframe** record) const
{
    const CAlbumItem* item = GetCurrentItem();
    const int index = item ? m_navigator->GetCurSel() : -1;
    CPZKeyframe* found = index >= 0 ? item->GetKeyframe(index) : nullptr;
    if (record)
        *record = found;
    return found ? index : -1;
}

void CCtrlPanZoom::Reload()
{
    if (m_showItems)
        FillItems();
    LoadItem(GetCurrentItem());
}

// Rebuilds the navigator from the item's keyframes and selects the first. It must run after the
// keyframe objects have been replaced, because the entries carry pointers to them. An item without
// keyframes is treated like no item.
void CCtrlPanZoom::LoadItem(CAlbumItem* item)
{
    m_navigator->RemoveAllItems();
    if (!item || item->GetKeyframeCount() == 0) {
        ShowKeyframe(nullptr);
        EnableControls(false);
        return;
    }
    const int count = item->GetKeyframeCount();
    for (int k = 0; k < count; ++k) {
        // The first and last have names of their own and those between are numbered by index: four
        // keyframes give start, middle 1, middle 2 and end. A single keyframe is the start.
        QString name;
        if (k == 0)
            name = LoadUiText(kTextStart, UiTextColon);
        else if (k == count - 1)
            name = LoadUiText(kTextEnd, UiTextColon);
        else
            name = WithNumber(LoadUiText(kTextMiddle), k) + QLatin1Char(':');
        m_navigator->AddItem(name);
        m_navigator->SetItemData(k, item->GetKeyframe(k));
    }
    m_navigator->SetCurSel(0);
    ShowKeyframe(item->GetKeyframe(0));
    EnableControls(true);
}

// The item choice ignores the argument and follows the slide, so the user can still leave an item
// that has no keyframes. The motion choice is switched off here but switched on by ShowKeyframe,
// since that depends on the keyframe shown.
void CCtrlPanZoom::EnableControls(bool enable)
{
    m_items->setEnabled(m_slide && m_slide->CountItems(-1) > 0);
    for (QWidget* w : std::initializer_list<QWidget*>{m_navigator, m_zoom, m_rotation, m_opacity, m_x, m_y, m_menu,
                                                       m_centre, m_positionLabel})
        w->setEnabled(enable);
    if (!enable)
        m_motion->setEnabled(false);
}

void CCtrlPanZoom::ShowKeyframe(const CPZKeyframe* r)
{
    // Without a keyframe the controls show the values of a default-constructed one.
    const CPZKeyframe none;
    const CPZKeyframe& k = r ? *r : none;
    m_zoom->SetValue(k.zoom);
    m_rotation->SetValue(k.rotation);
    m_opacity->SetValue(k.opacity);
    // Positions are stored as fractions and shown in percent with two decimals: 0.12344 becomes
    // 12.34.
    m_x->SetValue(std::round(k.x * 10000.0) / 100.0);
    m_y->SetValue(std::round(k.y * 10000.0) / 100.0);
    // A time of 0.25 on a slide of 8 seconds shows as 2 seconds.
    m_navigator->SetTime(r ? k.time * GetSlideDuration() : 0.0);
    m_motion->setCurrentIndex(std::clamp(static_cast<int>(k.curve), 0, 3));
    const CAlbumItem* item = GetCurrentItem();
    // The last keyframe has none after it to move to, so it offers no motion choice. OnMotion
    // refuses it for the same reason.
    const bool last = !item || !r || item->IndexOfKeyframe(r) == item->GetKeyframeCount() - 1;
    m_motion->setEnabled(r && !last);
}

void CCtrlPanZoom::RefreshCurrentKeyframe()
{
    CPZKeyframe* record = nullptr;
    GetCurrentKeyframe(&record);
    ShowKeyframe(record);
}

// Selects a keyframe for a caller. Unlike OnNavigate and ReloadAt, it does not report
// kCurrentChanged itself.
void CCtrlPanZoom::SelectKeyframe(int index)
{
    if (index == m_navigator->GetCurSel())
        return;
    if (m_navigator->SetCurSel(index) < 0)
        return;
    RefreshCurrentKeyframe();
}

// With apply false, just the shown seconds follow, for example during a drag; true comes back if
// the stored time changed. The fraction is not checked against the neighbours as in OnTime, so the
// caller must keep the times in order. The item is notified, but no code goes to the owner.
bool CCtrlPanZoom::SetKeyframeTime(int index, double fraction, bool apply)
{
    CAlbumItem* item = GetCurrentItem();
    CPZKeyframe* record = item ? item->GetKeyframe(index) : nullptr;
    if (!record)
        return false;
    if (index == m_navigator->GetCurSel())
        m_navigator->SetTime(fraction * GetSlideDuration());
    if (!apply || fraction == record->time)
        return false;
    record->time = fraction;
    TellListener();
    return true;
}

// ---- Notifications -------------------------------------------------------------------------

void CCtrlPanZoom::Send(int code, qint64 lParam)
{
    QObject* owner = m_owner ? m_owner : parent();
    if (m_notifyMessage && owner)
        controls::SendCtrlMessage(owner, m_notifyMessage, code, lParam);
}

void CCtrlPanZoom::TellListener()
{
    if (CAlbumItem* item = GetCurrentItem())
        item->NotifyChanged();
}

void CCtrlPanZoom::OnKeyframesReplaced()
{
    Send(kReplaced, 0);
}

void CCtrlPanZoom::OnCurrentKeyframeChanged(int index)
{
    Send(kCurrentChanged, index);
}

void CCtrlPanZoom::OnKeyframeChanged(int index, bool timeMoved, bool live)
{
    TellListener();
    // A moved time wins over live, so a time edit is reported as kTimeMoved in either case.
    Send(timeMoved ? kTimeMoved : (live ? kChanging : kChanged), index);
}

void CCtrlPanZoom::OnKeyframeDeleted(int index)
{
    TellListener();
    Send(kDeleted, index);
}

void CCtrlPanZoom::OnKeyframeInserted(int index)
{
    TellListener();
    Send(kInserted, index);
}

// ---- Edits ---------------------------------------------------------------------------------

void CCtrlPanZoom::OnMessage(const platform::MessageEvent& m)
{
    // Messages from the fields, the navigator, the menu and the thumbnail worker meet here and are
    // unpacked for their handlers.
    switch (m.Message()) {
    case kMsgField:
        OnField(static_cast<int>(m.WParam()), m.LParam() != 0);
        break;
    case kMsgNavigate:
        OnNavigate(static_cast<int>(m.WParam()));
        break;
    case kMsgTime:
        OnTime(std::bit_cast<float>(static_cast<std::uint32_t>(m.WParam())));
        break;
    case controls::kWmCommand:
        OnCommand(static_cast<int>(m.WParam()));
        break;
    case kThumbReadyMessage:
        OnThumbReady(static_cast<std::uint32_t>(m.WParam()), static_cast<int>(m.LParam()));
        break;
    default:
        break;
    }
}

void CCtrlPanZoom::OnField(int id, bool live)
{
    CPZKeyframe* record = nullptr;
    const int index = GetCurrentKeyframe(&record);
    if (!record)
        return;
    switch (id) {
    case kIdZoom: record->zoom = m_zoom->GetValue(); break;
    case kIdRotation: record->rotation = m_rotation->GetValue(); break;
    case kIdOpacity: record->opacity = m_opacity->GetValue(); break;
    // An id of no field ends here, before anything is reported as changed.
    default: return;
    }
    OnKeyframeChanged(index, false, live);
}

void CCtrlPanZoom::OnPositionBox(int id)
{
    CPZKeyframe* record = nullptr;
    const int index = GetCurrentKeyframe(&record);
    if (!record)
        return;
    CCtrlEditNumeric* box = id == kIdX ? m_x : m_y;
    const double value = box->GetValue();
    box->SetValue(value);
    (id == kIdX ? record->x : record->y) = value / 100.0;
    OnKeyframeChanged(index, false, false);
}

void CCtrlPanZoom::OnCentre()
{
    CPZKeyframe* record = nullptr;
    const int index = GetCurrentKeyframe(&record);
    if (!record)
        return;
    m_x->SetValue(0.0);
    m_y->SetValue(0.0);
    record->x = 0.0;
    record->y = 0.0;
    OnKeyframeChanged(index, false, false);
}

void CCtrlPanZoom::OnMotion(int entry)
{
    CPZKeyframe* record = nullptr;
    const int index = GetCurrentKeyframe(&record);
    const CAlbumItem* item = GetCurrentItem();
    // A record is found only through an item, so item is not null once record is set.
    if (!record || index == item->GetKeyframeCount() - 1)
        return;
    record->curve = entry;
    OnKeyframeChanged(index, false, false);
}

void CCtrlPanZoom::OnNavigate(int index)
{
    if (index < 0)
        return;
    RefreshCurrentKeyframe();
    OnCurrentKeyframeChanged(index);
}

std::optional<CCtrlPanZoom::KeyframeAtHand> CCtrlPanZoom::GetKeyframeAtHand() const
{
    CAlbumItem* item = GetCurrentItem();
    CPZKeyframe* record = nullptr;
    const int index = GetCurrentKeyframe(&record);
    const double duration = GetSlideDuration();
    // The callers divide by the duration. Written with a negation, the test refuses zero and
    // negative durations and also a NaN.
    if (!item || !record || !(duration > 0.0))
        return std::nullopt;
    return KeyframeAtHand{item, record, index, duration};
}

// Moves the current keyframe to a typed time, but not past its neighbours. On a slide of 8
// seconds, 12 typed for the last keyframe gives 1.5, which is limited to 1.
void CCtrlPanZoom::OnTime(double seconds)
{
    const std::optional<KeyframeAtHand> atHand = GetKeyframeAtHand();
    if (!atHand)
        return;
    const auto [item, record, index, duration] = *atHand;
    double t = seconds / duration;
    double low = 0.0;
    double high = 1.0;
    if (item->GetKeyframeCount() >= 2) {
        const CPZKeyframe* previous = item->GetKeyframe(index - 1);
        const CPZKeyframe* next = item->GetKeyframe(index + 1);
        // The time must stay kMinGap away from the neighbours, which keeps the list sorted.
        // Without a neighbour, the end of the slide is the limit.
        low = previous ? previous->time + kMinGap : 0.0;
        high = next ? next->time - kMinGap : 1.0;
    }
    // If the neighbours leave no room, or the number is not finite, the stored time stays.
    if (low <= high + kEpsilon && std::isfinite(t)) {
        t = std::clamp(t, low, std::max(low, high));
        if (t != record->time) {
            record->time = t;
            OnKeyframeChanged(index, true, false);
        }
    }
    // Runs in either case, so the box shows the time that is really stored and not the refused or
    // limited input.
    m_navigator->SetTime(record->time * duration);
}

// Reload always goes back to the first keyframe, so the wanted one is selected afterwards and then
// shown and reported.
void CCtrlPanZoom::ReloadAt(int index)
{
    Reload();
    if (m_navigator->SetCurSel(index) < 0)
        return;
    RefreshCurrentKeyframe();
    OnCurrentKeyframeChanged(index);
}

// Adds a copy of the current keyframe halfway to the next: 0.2 and 0.6 give 0.4. On the last
// keyframe there is no next and nothing happens. The owner is told the index of the keyframe
// before the new one, which itself becomes index + 1 and is selected.
void CCtrlPanZoom::Insert()
{
    CAlbumItem* item = GetCurrentItem();
    CPZKeyframe* record = nullptr;
    const int index = GetCurrentKeyframe(&record);
    const CPZKeyframe* next = item && record ? item->GetKeyframe(index + 1) : nullptr;
    if (!next)
        return;
    if (next->time - record->time < kMinInsertGap - kEpsilon) {
        warn(kTextTooClose);
        return;
    }
    auto added = std::make_unique<CPZKeyframe>(*record);
    added->time = (record->time + next->time) / 2.0;
    item->InsertKeyframeSorted(std::move(added));
    OnKeyframeInserted(index);
    ReloadAt(index + 1);
}

// Removes the current keyframe unless it is the first or the last, which mark the ends of the
// motion. Afterwards the same index names the keyframe that followed, and since the last is never
// deleted, that index exists.
void CCtrlPanZoom::Delete()
{
    CAlbumItem* item = GetCurrentItem();
    const int index = GetCurrentKeyframe(nullptr);
    if (!item || index <= 0 || index >= item->GetKeyframeCount() - 1)
        return;
    CKeyframeList kept;
    // The new list is made of copies, so the item's own keyframes stay intact until SetKeyframes
    // replaces them.
    for (int k = 0; k < item->GetKeyframeCount(); ++k)
        if (k != index)
            kept.push_back(std::make_unique<CPZKeyframe>(*item->GetKeyframe(k)));
    item->SetKeyframes(kept);
    OnKeyframeDeleted(index);
    ReloadAt(index);
}

// Holds the picture still by adding a copy of the current keyframe some time away: between two
// equal keyframes nothing moves. A positive answer puts the copy after the current one, a negative
// one before it.
void CCtrlPanZoom::OnHold()
{
    const std::optional<KeyframeAtHand> atHand = GetKeyframeAtHand();
    if (!atHand)
        return;
    const auto [item, record, index, duration] = *atHand;
    const CPZKeyframe* previous = item->GetKeyframe(index - 1);
    const CPZKeyframe* next = item->GetKeyframe(index + 1);
    // Both are signed distances from the current keyframe, so before is zero or negative; a
    // missing neighbour counts as no room.
    const double before = previous ? previous->time - record->time : 0.0;
    const double after = next ? next->time - record->time : 0.0;
    double minimum = 0.0;
    // A side is open if its neighbour is at least kMinInsertGap away, and then reaches up to
    // kMinGap from that neighbour. A closed side has the limit 0. The warning comes when both
    // sides are closed.
    if (before <= -kMinInsertGap + kEpsilon) {
        minimum = before + kMinGap;
    } else if (after < kMinInsertGap - kEpsilon) {
        warn(kTextTooClose);
        return;
    }
    const double maximum = after >= kMinInsertGap - kEpsilon ? after - kMinGap : 0.0;
    const std::optional<double> hold = askHold ? askHold(minimum * duration, maximum * duration) : std::nullopt;
    if (!hold)
        return;
    // The question is asked in seconds and its field rounds to hundredths, so the answer is
    // limited again as a fraction. Otherwise rounding could push the copy too close to a
    // neighbour.
    const double g = std::clamp(*hold / duration, minimum, maximum);
    // A copy too close to the current keyframe is refused in either direction, so an answer of 0
    // ends here with the warning.
    if (g > -kMinInsertGap + kEpsilon && g < kMinInsertGap - kEpsilon) {
        warn(kTextHoldTooShort);
        return;
    }
    auto added = std::make_unique<CPZKeyframe>(*record);
    added->time = record->time + g;
    item->InsertKeyframeSorted(std::move(added));
    // The reported index is that of the keyframe before the copy. From index 2, a copy after it
    // leaves 2; a copy before it takes place 2 itself, so 1 is reported. A negative g needs a
    // previous keyframe, so the result is not below 0.
    const int reported = g >= 0.0 ? index : index - 1;
    OnKeyframeInserted(reported);
    ReloadAt(reported);
}

void CCtrlPanZoom::CopyFrom(int step)
{
    CAlbumItem* item = GetCurrentItem();
    CPZKeyframe* record = nullptr;
    const int index = GetCurrentKeyframe(&record);
    const CPZKeyframe* neighbour = item && record && step != 0 ? item->GetKeyframe(index + step) : nullptr;
    if (!neighbour)
        return;
    const double time = record->time;
    *record = *neighbour;
    // The whole record was copied, time included. Putting the old time back keeps the keyframes
    // sorted and apart.
    record->time = time;
    LoadItem(item);
    OnKeyframeChanged(index, false, false);
}

void CCtrlPanZoom::OnCommand(int command)
{
    CAlbumItem* item = GetCurrentItem();
    switch (command) {
    case kCmdInsert: Insert(); break;
    case kCmdDelete: Delete(); break;
    case kCmdCopyPrevious: CopyFrom(-1); break;
    case kCmdCopyNext: CopyFrom(1); break;
    case kCmdRandom:
    case kCmdDefault:
        if (!item)
            return;
        if (command == kCmdRandom)
            item->MakeRandomPanZoom(true, true, true, true);
        else
            item->ResetKeyframes();
        // Both calls above change the item's set of keyframes, so the navigator is rebuilt before
        // the owner hears of it.
        Reload();
        OnKeyframesReplaced();
        break;
    case kCmdViewAll:
        m_viewAll = true;
        Send(kViewAll, 0);
        break;
    case kCmdViewChosen:
        m_viewAll = false;
        if (m_showItems && m_items->currentIndex() >= 0)
            Send(kViewChosen, m_items->currentIndex());
        break;
    case kCmdTiming:
        // RescaleKeyframes reads this choice when the slide's duration changes; switching it
        // leaves the present keyframes alone.
        m_timingStretched = !m_timingStretched;
        break;
    case kCmdFlipMarks:
        if (item)
            for (int k = 0; k < item->GetKeyframeCount(); ++k)
                item->GetKeyframe(k)->reserved = item->GetKeyframe(k)->reserved ? 0 : 1;
        break;
    default:
        break;
    }
}

// Adapts the keyframe menu to the current keyframe and to the view choices before it is used. The
// greyed commands are those that Insert, Delete and CopyFrom would ignore at this position.
void CCtrlPanZoom::OnModifyMenu(int menuId, CCtrlMenu* popup)
{
    if (menuId != kMenuKeyframe || !popup)
        return;
    const CAlbumItem* item = GetCurrentItem();
    const int index = GetCurrentKeyframe(nullptr);
    if (!item || index < 0)
        return;
    auto grey = [popup](int command) {
        // The command may sit in a submenu, so the search gives the menu that holds it along with
        // its position there.
        const auto [owner, position] = popup->FindItem(command);
        if (owner)
            owner->Menu()->actions().at(position)->setEnabled(false);
    };
    const bool first = index == 0;
    const bool last = index == item->GetKeyframeCount() - 1;
    if (first || last)
        grey(kCmdDelete);
    if (first)
        grey(kCmdCopyPrevious);
    if (last) {
        grey(kCmdInsert);
        grey(kCmdCopyNext);
    }
    if (m_showItems) {
        auto check = [popup](int command, bool on) {
            const auto [owner, position] = popup->FindItem(command);
            if (owner) {
                QAction* action = owner->Menu()->actions().at(position);
                action->setCheckable(true);
                action->setChecked(on);
            }
        };
        check(kCmdViewAll, m_viewAll);
        check(kCmdViewChosen, !m_viewAll);
        check(kCmdTiming, m_timingStretched);
        return;
    }
    // One picture: no view choices and no timing choice (with the separator before them).
    const auto [owner, position] = popup->FindItem(kCmdViewAll);
    // The position of kCmdViewAll was looked up first, because the entry cannot be found once it
    // is removed.
    for (int command : {kCmdViewAll, kCmdViewChosen, kCmdTiming})
        popup->RemoveItem(command, false);
    // The separator is removed only if the view commands sat in this menu itself and had an entry
    // above them.
    if (owner == popup && position > 0)
        popup->RemoveItem(position - 1, true);
}

// Adapts the keyframes to a new slide duration. Times are fractions, so keeping the same seconds
// means multiplying by old / new: a keyframe at 0.5 of 4 seconds becomes 0.25 of 8, still 2
// seconds.
bool CCtrlPanZoom::RescaleKeyframes(double oldSeconds, double newSeconds)
{
    // A duration being typed passes through 0: nothing to scale to.
    if (!(oldSeconds > 0.0) || !(newSeconds > 0.0) || !std::isfinite(oldSeconds) || !std::isfinite(newSeconds))
        return false;
    // When the timing stretches with the slide, the fractions stay as they are and just the shown
    // seconds change. False tells the caller that no keyframe was altered.
    if (m_timingStretched) {
        RefreshCurrentKeyframe();
        return false;
    }
    CAlbumItem* current = GetCurrentItem();
    if (!current)
        return false;
    const double factor = oldSeconds / newSeconds;
    if (m_showItems && m_slide) {
        for (const auto& item : m_slide->GetItems())
            RescaleItem(item.get(), factor);
    } else {
        RescaleItem(current, factor);
    }
    // RescaleItem replaced the keyframe objects, so the navigator needs the new ones.
    LoadItem(current);
    return true;
}

// Scales the times of one item on copies and cuts the motion off at the end of the slide. With a
// factor below 1 nothing passes the end, and the last keyframe simply comes earlier.
bool CCtrlPanZoom::RescaleItem(CAlbumItem* item, double factor)
{
    std::vector<CPZKeyframe> keys;
    for (int k = 0; k < item->GetKeyframeCount(); ++k)
        keys.push_back(*item->GetKeyframe(k));
    int beyond = -1;
    for (int k = 0; k < static_cast<int>(keys.size()); ++k) {
        keys[std::size_t(k)].time *= factor;
        // The scan stops at the first keyframe past the end. Those after it are not scaled, but
        // the branches below drop them.
        if (keys[std::size_t(k)].time > 1.0) {
            beyond = k;
            break;
        }
    }
    if (beyond >= 0) {
        CPZKeyframe& p = keys[std::size_t(beyond)];
        // Even the first keyframe lies past the end: it moves to 0.99 and a copy at 1 closes the
        // list, so two keyframes remain.
        if (beyond == 0) {
            p.time = 0.99;
            CPZKeyframe end = p;
            end.scratch = 0.0;
            end.time = 1.0;
            keys.resize(1);
            keys.push_back(end);
        } else if (CPZKeyframe& prev = keys[std::size_t(beyond - 1)]; prev.time < 1.0) {
            // The slide now ends between two keyframes, so the later one moves to the end with the
            // values reached there. With times 0.8 and 1.2, h is 0.5, and a zoom from 1 to 3 ends
            // at 2. The values are mixed linearly, whatever the curve.
            const double h = (1.0 - prev.time) / (p.time - prev.time);
            p.x = prev.x + h * (p.x - prev.x);
            p.y = prev.y + h * (p.y - prev.y);
            p.zoom = prev.zoom + h * (p.zoom - prev.zoom);
            p.opacity = prev.opacity + h * (p.opacity - prev.opacity);
            p.rotation = prev.rotation + h * (p.rotation - prev.rotation);
            p.time = 1.0;
            keys.resize(std::size_t(beyond) + 1);
        } else if (beyond == 1) {
            prev.time = 0.99;
            CPZKeyframe end = prev;
            end.scratch = 0.0;
            end.time = 1.0;
            keys.resize(1);
            keys.push_back(end);
        } else if (prev.time == 1.0) {
            // The previous keyframe already closes the motion at 1, so those beyond are just
            // dropped.
            keys.resize(std::size_t(beyond));
        }
    }
    CKeyframeList list;
    for (const CPZKeyframe& k : keys)
        list.push_back(std::make_unique<CPZKeyframe>(k));
    item->SetKeyframes(list);
    // Scaling down can bring keyframes closer together than the minimum gap that the edits keep.
    item->RemoveCloseKeyframes(kMinGap);
    return true;
}

// ---- Layout --------------------------------------------------------------------------------

void CCtrlPanZoom::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int W = width();
    const int half = W / 2;
    // The item choice is as high as its pictures need.
    m_items->setGeometry(5, 1, 160, std::max(22, m_itemImages->ImageSize().height() + 6));
    const int menuWidth = std::max(60, m_menu->sizeHint().width());
    m_menu->setGeometry(W - 5 - menuWidth, 5, menuWidth, 20);
    m_navigator->setGeometry(half - 120, 5, 240, 22);
    const int rows[3] = {45, 75, 105};
    CField* fields[3] = {m_zoom, m_rotation, m_opacity};
    // The fields stay at the left while the right column starts from the middle. At width 640 the
    // x box runs from 410 to 475, the centre link to 495 and the y box to 560.
    for (int i = 0; i < 3; ++i)
        fields[i]->setGeometry(65, rows[i], 250, 22);
    m_positionLabel->setGeometry(half + 20, rows[0], 60, 22);
    m_x->setGeometry(half + 90, rows[0], 65, 22);
    m_centre->setGeometry(half + 155, rows[0] + 2, 20, 22);
    m_y->setGeometry(half + 175, rows[0], 65, 22);
    m_motionLabel->setGeometry(half + 20, rows[1], 60, 22);
    m_motion->setGeometry(half + 90, rows[1], 150, 22);
    m_holdLabel->setGeometry(half + 20, rows[2], 60, 22);
    m_hold->setGeometry(half + 90, rows[2] - 2, 65, 22);
}

void CCtrlPanZoom::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    // The line parts the item, navigator and menu row from the keyframe's values, whose first row
    // starts at 45.
    painter.drawLine(0, 35, width(), 35);
}
