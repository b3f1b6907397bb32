/*
 * Turns the format choices of the video output page into a configured encode engine. The built-in
 * page ties its size fields to the kind and TV system lists; the exporter page builds its controls
 * from the plug-in's option records. The controls hold the state until a render starts, when
 * CreateEngine reads them, prepares the engine and sources, and hands the engine to the caller,
 * which owns it. A null engine leaves a text in GetFailure, or an empty one when the user backed
 * out, so that text has meaning only after CreateEngine.
 */
#include "dialogs/DlgRenderFmt.h"

#include "controls/CtrlComboBox.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlLabel.h"
#include "dialogs/DlgYesNo.h"
#include "dialogs/WhiteBackground.h"
#include "output/AviEngine.h"
#include "output/ExporterMgr.h"
#include "output/MpgEngine.h"
#include "util/FontMgr.h"
#include "util/PathUtil.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

constexpr unsigned kTextTvSystem = 10267;
constexpr unsigned kTextNtsc = 10215;
constexpr unsigned kTextPal = 10222;
constexpr unsigned kTextOutputKind = 10235;
// The order follows the Kind values because a list index is used directly as a kind; kTextAviKinds
// must keep the same order and length.
constexpr unsigned kTextKinds[] = {10193, 10254, 10266, 10185};
constexpr unsigned kTextAviKinds[] = {0xE570, 0xE571, 0xE572, 0xE573};
constexpr unsigned kTextResolutionWarning = 10455;
constexpr unsigned kTextSourceRefused = 10790;
constexpr unsigned kTextExporterRefused = 10791;

constexpr int kAudioRate = 44100;
constexpr int kDvdAudioRate = 48000;
constexpr int kMpegAudioTag = 80;
constexpr int kListHeight = 22;

const QFont& ControlFont()
{
    return GetFontMgr().GetFont(0, 8, false, false);
}

CCtrlLabel* MakeLabel(const QString& text, unsigned style, QWidget* parent, int id)
{
    auto* label = new CCtrlLabel(parent);
    label->SetFont(ControlFont());
    label->SetBkColor(Qt::white);
    label->Create(text, style, QRect(), parent, id);
    return label;
}

CCtrlComboBox* MakeList(QWidget* parent, int id)
{
    auto* list = new CCtrlComboBox(parent);
    list->setObjectName(QString::number(id));
    list->setFont(ControlFont());
    list->setMaxVisibleItems(10);
    return list;
}

// A range option lists every value of a range of up to this many values; a wider range
// lists values at an even step from its minimum, its maximum and its default among them.
constexpr qint64 kMaxRangeEntries = 1000;

// Fills the list in ascending order, with each value also stored as item data so CreateEngine need
// not parse the text. A range of 0 to 5000 gives a step of 5999 / 1000 = 5, hence 0, 5, 10 and so
// on; a default of 7 goes in between 5 and 10. A high below low adds nothing.
void AddRangeValues(CCtrlComboBox* list, qint64 low, qint64 high, qint64 def)
{
    if (high < low)
        return;
    // The division rounds up, so a span of 1001 gives a step of 2. The minimum of 1 covers a span
    // of 0, where a zero step would never leave the loop.
    const qint64 step = std::max<qint64>(1, (high - low + kMaxRangeEntries - 1) / kMaxRangeEntries);
    auto add = [list](qint64 v) { list->addItem(QString::number(v), v); };
    for (qint64 v = low; v <= high; v += step) {
        // Puts the default just before the first stepped value above it. A default equal to a
        // stepped value is not added twice, and one below low is left out.
        if (def > v - step && def < v && def >= low)
            add(def);
        add(v);
    }
    // Stepping can stop short of the maximum: 0 to 1001 in steps of 2 ends at 1000. The default
    // may lie in that gap, so it is tried before the maximum to keep the order.
    const qint64 last = list->itemData(list->count() - 1).toLongLong();
    if (def > last && def < high)
        add(def);
    if (last != high)
        add(high);
}

// Reads the setting on each call, so a change counts from the next CreateEngine; without a stored
// value the display is 4:3.
bool IsWide()
{
    return GetSettingInt(QStringLiteral("AspRatio"), 0) == 1;
}

} // namespace

// ---- CDlgRenderFmt ----

CDlgRenderFmt::CDlgRenderFmt(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CDlgRenderFmt"));
    OnCtlColorWhite(*this);
}

void CDlgRenderFmt::Create(QWidget* parent, const QRect& rect, bool visible, int id)
{
    // Qt hides a widget when its parent is set, so setVisible has to come after this.
    setParent(parent);
    setGeometry(rect);
    m_id = id;
    setVisible(visible);
}

// ---- CDlgRenderMpgAvi ----

CDlgRenderMpgAvi::Size CDlgRenderMpgAvi::KindRule(int kind, bool pal, int width, int height)
{
    // A kind outside the three fixed ones, including the -1 of a list with no selection, is
    // treated as custom and keeps the given size.
    switch (kind) {
    case kDvd: return {720, pal ? 576 : 480, false};
    case kSvcd: return {480, pal ? 576 : 480, false};
    case kVcd: return {352, pal ? 288 : 240, false};
    default: return {width, height, true};
    }
}

int CDlgRenderMpgAvi::FitWidth(int width)
{
    // Integer division drops the remainder: 725 becomes 720. Both limits are multiples of 8
    // themselves, so clamping keeps the rule: 199 becomes 192, then 200.
    return std::clamp(width / 8 * 8, 200, 1920);
}

int CDlgRenderMpgAvi::FitHeight(int height)
{
    return std::clamp(height / 4 * 4, 200, 1440);
}

// Gives the pixel shape that stretches the frame to the display. 720 x 480 gives 1.333 * 480 / 720
// = 0.889 at 4:3 and 1.185 at 16:9. A width of zero returns the display aspect instead of dividing
// by it.
double CDlgRenderMpgAvi::PixelAspect(int width, int height, bool wide)
{
    const double display = wide ? 16.0 / 9.0 : 4.0 / 3.0;
    return width > 0 ? display * height / width : display;
}

// The starting selections are made before the signals are connected, so opening the page does not
// write the PAL setting back, and ApplyKindRule has to be called once by hand. Both size fields
// must exist by then, since it reads and writes them.
CDlgRenderMpgAvi::CDlgRenderMpgAvi(QWidget* parent)
    : CDlgRenderFmt(parent)
{
    m_tvLabel = MakeLabel(LoadUiText(kTextTvSystem), SS_CENTER, this, kIdTvLabel);
    m_times = MakeLabel(QStringLiteral("x"), SS_CENTER, this, kIdTimes);
    m_kindLabel = MakeLabel(LoadUiText(kTextOutputKind), SS_CENTER, this, kIdKindLabel);
    for (CCtrlEditInteger** field : {&m_width, &m_height}) {
        *field = new CCtrlEditInteger(this, 9);
        (*field)->AllowNegative(false);
        (*field)->setFont(ControlFont());
        (*field)->setEnabled(false);
        connect(*field, &CCtrlEdit::EditNotify, this, [this](int, int id) { OnFieldDone(id); });
    }
    m_width->SetDlgCtrlID(kIdWidth);
    m_height->SetDlgCtrlID(kIdHeight);

    m_tvList = MakeList(this, kIdTvList);
    m_tvList->addItem(LoadUiText(kTextNtsc));
    m_tvList->addItem(LoadUiText(kTextPal));
    m_tvList->setCurrentIndex(GetSettingInt(QStringLiteral("PAL"), 0) != 0 ? 1 : 0);
    m_kindList = MakeList(this, kIdKindList);
    for (unsigned text : kTextKinds)
        m_kindList->addItem(LoadUiText(text));
    m_kindList->setCurrentIndex(kDvd);
    ApplyKindRule();
    for (CCtrlComboBox* list : {m_tvList, m_kindList})
        connect(list, &QComboBox::currentIndexChanged, this, [this] { ApplyKindRule(); });
    // The user's choice comes back next time.
    connect(m_tvList, &QComboBox::currentIndexChanged, this,
            [](int index) { WriteSettingInt(QStringLiteral("PAL"), index == 1 ? 1 : 0); });
}

void CDlgRenderMpgAvi::resizeEvent(QResizeEvent* event)
{
    CDlgRenderFmt::resizeEvent(event);
    const int half = width() / 2;
    m_tvLabel->setGeometry(50, 62, 60, 24);
    m_tvList->setGeometry(110, 60, 120, kListHeight);
    m_kindLabel->setGeometry(half + 30, 62, 90, 24);
    m_kindList->setGeometry(half + 120, 60, 120, kListHeight);
    // The two fields and the "x" between them take 50 + 20 + 50 pixels, the width of the kind list
    // above.
    m_width->setGeometry(half + 120, 90, 50, 22);
    m_times->setGeometry(half + 170, 92, 20, 22);
    m_height->setGeometry(half + 190, 90, 50, 22);
}

// Fixed kinds overwrite the fields. Changing to custom leaves the last fixed size as the starting
// point: after a PAL DVD the user edits from 720 x 576.
void CDlgRenderMpgAvi::ApplyKindRule()
{
    const Size size = KindRule(m_kindList->currentIndex(), m_tvList->currentIndex() == 1, m_width->GetValueInt(),
                               m_height->GetValueInt());
    if (!size.editable) {
        m_width->SetValueInt(size.width);
        m_height->SetValueInt(size.height);
    }
    m_width->setEnabled(size.editable);
    m_height->setEnabled(size.editable);
}

void CDlgRenderMpgAvi::SetOutputPath(const QString& path)
{
    const bool avi = ExtInList(path, QStringLiteral("avi"));
    // m_avi starts false to match the MPEG texts loaded by the constructor, so the texts are
    // reloaded only when the file type changes.
    if (avi == m_avi)
        return;
    m_avi = avi;
    for (int kind = 0; kind < m_kindList->count(); ++kind)
        m_kindList->setItemText(kind, LoadUiText(avi ? kTextAviKinds[kind] : kTextKinds[kind]));
}

void CDlgRenderMpgAvi::OnFieldDone(int controlId)
{
    if (controlId == kIdWidth)
        m_width->SetValueInt(FitWidth(m_width->GetValueInt()));
    else if (controlId == kIdHeight)
        m_height->SetValueInt(FitHeight(m_height->GetValueInt()));
}

void CDlgRenderMpgAvi::EnableControls(bool enable)
{
    for (QWidget* control : std::initializer_list<QWidget*>{m_tvLabel, m_times, m_kindLabel, m_tvList, m_kindList})
        control->setEnabled(enable);
    // The size fields are not simply enabled with the rest: the kind decides whether they can be
    // edited.
    if (enable) {
        ApplyKindRule();
    } else {
        m_width->setEnabled(false);
        m_height->setEnabled(false);
    }
}

std::unique_ptr<IEncodeEngine> CDlgRenderMpgAvi::CreateEngine(IVideoSrc* video, IAudioSrc* audio,
                                                              const QString& path, const QString&)
{
    // Clears the previous reason, so a null return without a new text means that the user
    // cancelled.
    SetFailure(QString());
    const int width = m_width->GetValueInt();
    const int height = m_height->GetValueInt();
    const bool pal = m_tvList->currentIndex() == 1;
    const int kind = m_kindList->currentIndex();
    const double fps = pal ? 25.0 : 29.97;
    const bool wide = IsWide();
    const double pixelAspect = PixelAspect(width, height, wide);

    std::unique_ptr<IEncodeEngine> engine;
    if (ExtInList(path, QStringLiteral("avi"))) {
        auto avi = std::make_unique<CAviEngine>();
        avi->SetVideoFormat(width, height, 24, fps);
        avi->SetPixelAspect(pixelAspect);
        avi->SetAudioFormat(kAudioRate, 2, 16);
        if (audio)
            audio->SetFormat(kAudioRate, 2, 16);
        // Returns with the failure text still empty, so StartJob shows no message.
        if (!avi->SetVideoCodec(nullptr))
            return nullptr;
        // Whatever the sound codec choice answers, the render goes on.
        if (audio)
            avi->SetAudioCodec(-1);
        else
            avi->SetAudioCodec(kMpegAudioTag);
        engine = std::move(avi);
    } else {
        auto mpeg = std::make_unique<CMpgEngine>();
        int type = CMpgEncodeEngine::kOutDvd;
        switch (kind) {
        case kSvcd: type = CMpgEncodeEngine::kOutSvcd; break;
        case kVcd: type = CMpgEncodeEngine::kOutVcd; break;
        case kCustom:
            mpeg->SetSize(width, height);
            type = CMpgEncodeEngine::kOutMpeg2Custom;
            break;
        default: break;
        }
        // The type has to be settled before this, as it picks the rate: 48000 for DVD, 44100 for
        // SVCD, VCD and custom.
        if (audio)
            audio->SetFormat(type == CMpgEncodeEngine::kOutDvd ? kDvdAudioRate : kAudioRate, 2, 16);
        mpeg->SetFormat(type, pal ? CMpgEncodeEngine::kPal : CMpgEncodeEngine::kNtsc, wide ? 1 : 0);
        mpeg->SetAudioKind(CMpgEncodeEngine::kAudioMpeg);
        mpeg->SetQuality(CMpgEncodeEngine::kMaxQuality);
        engine = std::move(mpeg);
    }
    // The source gets the same size, pixel shape and frame rate as the settings above. It is
    // opened last, so a cancelled codec choice leaves it unopened; if it is missing or refuses,
    // the engine is destroyed on return.
    const int size[2] = {width, height};
    if (!video || !video->Open(size, pixelAspect, fps, 1, nullptr)) {
        SetFailure(FormatUiText(kTextSourceRefused, QStringLiteral("%1 x %2").arg(width).arg(height)));
        return nullptr;
    }
    return engine;
}

// ---- CDlgRenderExport ----

QRect CDlgRenderExport::OptionCell(int index, int count, const QSize& size)
{
    // One option fills the page; up to three share one row; more take two rows.
    const int columns = count >= 4 ? (count - 1) / 2 + 1 : std::max(count, 1);
    // With 5 options there are 4 / 2 + 1 = 3 columns in two rows. On a 600 x 200 page each cell is
    // 200 x 100, and index 4 falls in column 1, row 1, at 200, 100. Without options there is still
    // one column, which avoids a division by zero.
    const int rowHeight = count >= 4 ? size.height() / 2 : size.height();
    const int columnWidth = size.width() / columns;
    return QRect(columnWidth * (index % columns), rowHeight * (index / columns), columnWidth, rowHeight);
}

// Ids run on from kFirstControlId, each label followed by its list. An option without a list takes
// one id only and shifts those after it, so find controls by option index.
CDlgRenderExport::CDlgRenderExport(IExporter* exporter, QWidget* parent)
    : CDlgRenderFmt(parent)
    , m_exporter(exporter)
{
    int count = 0;
    const CEffectSetting* options = CExporterMgr::GetOptions(exporter, &count);
    int id = kFirstControlId;
    for (int i = 0; i < count; ++i) {
        const CEffectSetting& option = options[i];
        const std::string_view name = option.DisplayName();
        m_labels.push_back(MakeLabel(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + u':',
                                     SS_RIGHT, this, id++));
        CCtrlComboBox* list = nullptr;
        if (option.m_type == CEffectSetting::kOptions) {
            list = MakeList(this, id++);
            for (int k = 0; k < option.m_count; ++k) {
                const std::string_view text = option.Option(k);
                list->addItem(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
            }
            // The index of an entry is the value CreateEngine writes back, so the entries must
            // stay in the record's order.
            list->setCurrentIndex(option.m_default);
        } else if (option.m_type == CEffectSetting::kRange) {
            list = MakeList(this, id++);
            if (const std::int32_t* range = option.Range())
                AddRangeValues(list, range[0], range[1], option.m_default);
            // Nothing is selected at first, and CreateEngine skips such a list, so the option
            // record keeps its value until the user picks an entry.
            list->setCurrentIndex(-1);
        }
        // Added even when null, so that one index fits both m_labels and m_lists.
        m_lists.push_back(list);
    }
}

void CDlgRenderExport::resizeEvent(QResizeEvent* event)
{
    CDlgRenderFmt::resizeEvent(event);
    const int count = GetOptionCount();
    for (int i = 0; i < count; ++i) {
        const QRect cell = OptionCell(i, count, size());
        // The label ends 2 pixels above the cell's middle and the list starts 2 below it. In a
        // cell 200 wide the list is 150 wide and starts 25 pixels in.
        const int y = cell.top() + cell.height() / 2;
        CCtrlLabel* label = GetLabel(i);
        const int labelWidth = label->GetTextExtent().width();
        label->setGeometry(cell.left() + (cell.width() - labelWidth) / 2, y - 22, labelWidth, 20);
        if (CCtrlComboBox* list = GetList(i)) {
            const int listWidth = cell.width() * 3 / 4;
            list->setGeometry(cell.left() + (cell.width() - listWidth) / 2, y + 2, listWidth, kListHeight);
        }
    }
}

void CDlgRenderExport::EnableControls(bool enable)
{
    for (int i = 0; i < GetOptionCount(); ++i) {
        GetLabel(i)->setEnabled(enable);
        if (CCtrlComboBox* list = GetList(i))
            list->setEnabled(enable);
    }
}

int CDlgRenderExport::ConfirmStart()
{
    if (m_exporter->GetResolutionWarning() != 1)
        return 1;
    CDlgYesNo question(this);
    // Only the second button stops the render; other results let it go on.
    return question.Ask(QStringLiteral("WarnExportVresHigh"), LoadUiText(kTextResolutionWarning)) ==
                   CDlgYesNo::kSecondButton
               ? 0
               : 1;
}

std::unique_ptr<IEncodeEngine> CDlgRenderExport::CreateEngine(IVideoSrc* video, IAudioSrc* audio, const QString&,
                                                              const QString& defaultName)
{
    int count = 0;
    CEffectSetting* options = CExporterMgr::GetOptions(m_exporter, &count);
    // The records are fetched anew here, so both counts bound the index, one for the records and
    // one for the controls.
    for (int i = 0; i < count && i < GetOptionCount(); ++i) {
        CCtrlComboBox* list = GetList(i);
        const int selection = list ? list->currentIndex() : -1;
        if (selection < 0)
            continue;
        CEffectSetting& option = options[i];
        if (option.m_type == CEffectSetting::kOptions) {
            option.SetValue(selection);
        } else if (option.m_type == CEffectSetting::kRange) {
            option.SetValue(std::int32_t(list->itemData(selection).toLongLong())); // refused outside the range
        }
    }
    // Kept in a variable so that the pointer passed to the exporter stays valid during the call.
    const QByteArray title = defaultName.toUtf8();
    std::unique_ptr<IEncodeEngine> engine(m_exporter->CreateEngine(video, audio, nullptr, title.constData()));
    SetFailure(engine ? QString() : FormatUiText(kTextExporterRefused, CExporterMgr::GetName(m_exporter)));
    return engine;
}
