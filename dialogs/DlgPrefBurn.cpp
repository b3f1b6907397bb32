/*
 * Builds the page for the burn driver, volume label, output folder and web video format, and
 * carries their values between the settings and the controls. The constructor makes the controls
 * and fills them through Load; SetDefaults goes through the same Load with default values. From
 * then on edits live in the controls, while m_lastLabel keeps the loaded label for a field that is
 * emptied. Save reads the controls back, writes the settings, moves the open project's folder if
 * it followed the old one, and sends the view hints.
 */
#include "dialogs/DlgPrefBurn.h"

#include "controls/CtrlComboBox.h"
#include "controls/CtrlEditMasked.h"
#include "controls/CtrlLabel.h"
#include "controls/FileDialogs.h"
#include "controls/OwnerDrawButton.h"
#include "core/BurnInfo.h"
#include "core/Project.h"
#include "output/BurnMgr.h"
#include "util/AppContext.h"
#include "util/Folders.h"
#include "util/FontMgr.h"
#include "util/PathUtil.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QLineEdit>

namespace {

constexpr unsigned kTextTitle = 10014;
// In row order: resizeEvent puts label 0 beside the driver list, 1 beside the volume label, 2
// beside the folder and 3 beside the format radios, so a change of order here needs one there.
constexpr unsigned kLabelTexts[4] = {10396, 10397, 10220, 10535};
constexpr unsigned kTextMpegOff = 10533;
constexpr unsigned kTextMpegOn = 10534;
constexpr int kFamilyVerdana = 0;

const QString kNativeDriver = QStringLiteral("Native");
const QString kMpegOnlyKey = QStringLiteral("UseMpegOnly");

// A missing setting counts as the built-in driver, so Save finds no change when nothing was stored
// and Native is still selected.
QString StoredDriver()
{
    const QString stored = GetSettingString(QStringLiteral("BurnDriver"));
    return stored.isEmpty() ? kNativeDriver : stored;
}

QString UserOutputFolder(bool useRemembered)
{
    QString folder;
    GetUserFolder(kUserOutput, folder, useRemembered);
    return folder;
}

} // namespace

QString CDlgPrefBurn::ForbiddenLabelCharacters()
{
    return CBurnInfo::VolumeLabelForbidden();
}

CDlgPrefBurn::CDlgPrefBurn(QWidget* parent, CBurnMgr* drivers)
    : CDlgPrefPage(LoadUiText(kTextTitle), parent), m_drivers(drivers ? *drivers : GetBurnMgr())
{
    const QFont& small = GetFontMgr().GetFont(kFamilyVerdana, 8, false, false);
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        m_labels[i] = new CCtrlLabel(this);
        m_labels[i]->SetStyle(SS_RIGHT);
        m_labels[i]->SetBkColor(Qt::white);
        m_labels[i]->SetText(LoadUiText(kLabelTexts[i], UiTextColon));
    }
    m_driver = new CCtrlComboBox(this);
    m_driver->setFont(small);
    m_volLabel = new CCtrlEditAlphanumeric(this, 0, ForbiddenLabelCharacters());
    m_volLabel->SetDlgCtrlID(kIdVolLabel);
    m_volLabel->setFont(small);
    m_volLabel->setMaxLength(kVolLabelLength);
    // Typed letters show in upper case.
    connect(m_volLabel, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        // Replacing a line edit's text moves the cursor to its end; without putting it back,
        // typing in the middle of a label would go on after the last letter.
        const int cursor = m_volLabel->cursorPosition();
        m_volLabel->SetWindowText(upper);
        m_volLabel->setCursorPosition(cursor);
    });
    connect(m_volLabel, &CCtrlEdit::EditNotify, this, [this](int, int) {
        // m_lastLabel is set in Load alone, so an emptied field gets the loaded label back, not
        // the last one typed: loaded as DISC, changed to TRIP, then emptied, it shows DISC.
        if (m_volLabel->text().isEmpty())
            m_volLabel->SetWindowText(m_lastLabel);
    });
    m_folder = new QLineEdit(this);
    m_folder->setReadOnly(true);
    m_folder->setFont(small);
    m_browse = new CCtrlBtnMac(QStringLiteral("..."), this);
    m_browse->SetDlgCtrlID(kIdBrowse);
    connect(m_browse, &QAbstractButton::clicked, this, &CDlgPrefBurn::OnBrowse);
    m_mpegOff = new CCtrlBtnMacRadio(LoadUiText(kTextMpegOff), this);
    m_mpegOff->SetDlgCtrlID(kIdMpegOnlyOff);
    m_mpegOff->SetGroupStart(true);
    m_mpegOn = new CCtrlBtnMacRadio(LoadUiText(kTextMpegOn), this);
    m_mpegOn->SetDlgCtrlID(kIdMpegOnlyOn);

    Load(GetSettingString(QStringLiteral("BurnDriver")), CBurnInfo::GetVolumeLabel(),
         UserOutputFolder(true), GetSettingInt(kMpegOnlyKey, 0) != 0);
}

void CDlgPrefBurn::Load(const QString& driver, const QString& label, const QString& folder, bool mpegOnly)
{
    // Defaults runs Load again on a filled list, so it is emptied first or each driver would
    // appear twice.
    m_driver->clear();
    CBurnMgr& drivers = m_drivers;
    // The program's own driver comes first, then the plug-ins' (one named like it is the same).
    m_driver->setEnabled(true);
    m_driver->addItem(kNativeDriver, 0);
    // The number given with a name is the driver's index plus one, which can differ from its place
    // in the list: plug-ins A, Native, B give Native 0, A 1, B 3, with B in third place.
    for (int i = 0; i < drivers.GetCount(); ++i) {
        const QString name = drivers.GetDriverName(i);
        if (name.compare(kNativeDriver, Qt::CaseInsensitive) != 0)
            m_driver->addItem(name, i + 1);
    }
    // The first match, else the built-in driver.
    const QString wanted = driver.isEmpty() ? kNativeDriver : driver;
    // Place 0 is the built-in driver, so a stored name that matches no entry falls back to it.
    int selected = 0;
    for (int i = 0; i < m_driver->count(); ++i) {
        if (m_driver->itemText(i).compare(wanted, Qt::CaseInsensitive) == 0) {
            selected = i;
            break;
        }
    }
    m_driver->setCurrentIndex(selected);
    // A hand-edited label loses the characters the field refuses.
    m_lastLabel = CBurnInfo::CleanVolumeLabel(label);
    m_volLabel->SetWindowText(m_lastLabel);
    m_folder->setText(folder);
    m_mpegOn->SetCheck(mpegOnly ? 1 : 0);
    m_mpegOff->SetCheck(mpegOnly ? 0 : 1);
}

void CDlgPrefBurn::OnBrowse()
{
    // The choice goes into the field alone; the setting and the project change in Save, so Cancel
    // still drops it.
    CDlgFolder picker(QString(), m_folder->text(), this, BIF_RETURNONLYFSDIRS);
    if (picker.DoModal() != 1)
        return;
    const QString path = picker.GetFolderPath();
    if (!path.isEmpty())
        m_folder->setText(WithTrailingSlash(path)); // as chosen: a '\' is part of a name
}

void CDlgPrefBurn::Save()
{
    // Without drivers the list shows a note, not a driver: nothing is written then.
    if (m_driver->isEnabled() && m_driver->currentIndex() >= 0) {
        // Names are compared without regard to case, as in Load, so a difference in case neither
        // rewrites the setting nor sends the driver hint.
        const QString name = m_driver->currentText();
        if (name.compare(StoredDriver(), Qt::CaseInsensitive) != 0) {
            WriteSettingString(QStringLiteral("BurnDriver"), name);
            SendPrefHint(kHintPrefBurnDriver);
        }
    }
    // Upper case is applied again because textEdited does not fire for text set by code, such as
    // the label from Load. An empty label is not written, which leaves the stored one in place.
    const QString label = m_volLabel->text().toUpper();
    if (!label.isEmpty())
        WriteSettingString(QStringLiteral("VolLabel"), label);

    // The old folder must be read before SetUserFolder replaces it, since the project's folder is
    // compared with it below.
    const QString old = UserOutputFolder(true);
    const QString folder = m_folder->text();
    SetUserFolder(kUserOutput, folder);
    if (CProject* project = GetAppContext().GetProject()) {
        CBurnInfo* info = project->GetBurnInfo();
        int isDefault = 0;
        const QString current = info->GetOutputFolder(&isDefault);
        // A project on the default folder follows the user's folder by itself; one on the
        // user's folder moves with it, when it moves.
        const auto same = [](const QString& a, const QString& b) {
            return EnsureTrailingBackslash(a).compare(EnsureTrailingBackslash(b), Qt::CaseInsensitive) == 0;
        };
        if (!isDefault && !folder.isEmpty() && same(current, old) && !same(folder, old)) {
            info->SetOutputFolder(folder);
            info->NotifyChanged();
        }
    }
    WriteSettingInt(kMpegOnlyKey, m_mpegOn->GetCheck() == 1 ? 1 : 0);
    SendPrefHint(kHintPrefSettings);
}

void CDlgPrefBurn::SetDefaults()
{
    // The empty driver name selects Native in Load, and false asks for the folder without the
    // remembered one. Load also resets m_lastLabel, so a field emptied later returns to the
    // default label.
    Load(QString(), CBurnInfo::kDefaultVolumeLabel, UserOutputFolder(false), false);
}

void CDlgPrefBurn::resizeEvent(QResizeEvent* event)
{
    CDlgPrefPage::resizeEvent(event);
    m_labels[0]->setGeometry(0, 30, 180, 20);
    m_driver->setGeometry(190, 30, 150, 22);
    m_labels[1]->setGeometry(0, 95, 180, 20);
    m_volLabel->setGeometry(190, 95, 80, 22);
    m_labels[2]->setGeometry(0, 160, 180, 20);
    m_folder->setGeometry(190, 160, 300, 22);
    m_browse->setGeometry(500, 160, 23, 23);
    m_labels[3]->setGeometry(0, 225, 180, 20);
    m_mpegOff->setGeometry(190, 225, 340, 20);
    m_mpegOn->setGeometry(190, 255, 340, 20);
}
