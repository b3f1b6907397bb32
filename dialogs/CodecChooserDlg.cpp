/*
 * Lets the user pick a video or audio codec and a bit rate in a modal dialog.
 * CCodecChooser::Choose builds the dialog from the caller's current values, runs it and writes the
 * choice back only on success. Bit rates are bits per second outside the dialog and thousands of
 * them in the spin box, so they are divided on the way in and multiplied on the way out.
 */
#include "dialogs/CodecChooserDlg.h"

#include "util/AppContext.h"
#include "util/UiText.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QListWidget>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
enum : unsigned {
    kTextVideoCodec = 0xE520,
    kTextAudioCodec = 0xE521,
    kTextCodec = 0xE522,
    kTextBitRate = 0xE523,
};
} // namespace

CCodecChooserDlg::CCodecChooserDlg(bool video, const std::vector<mcl::CodecInfo>& codecs, uint32_t current,
                                   int bitRate, QWidget* parent)
    : QDialog(parent), m_codecs(codecs), m_list(new QListWidget(this)), m_rate(new QSpinBox(this))
{
    setWindowTitle(LoadUiText(video ? kTextVideoCodec : kTextAudioCodec));
    // The first row stays selected when no codec has the current id.
    int selected = 0;
    for (size_t i = 0; i < codecs.size(); ++i) {
        m_list->addItem(QString::fromUtf8(codecs[i].name));
        if (codecs[i].id == current)
            selected = static_cast<int>(i);
    }
    m_list->setCurrentRow(selected);
    // Every codec shows whole: the list takes the size of its rows (the dialog its size from
    // the list), so that no scroll bar cuts a name or the last row.
    m_list->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_rate->setRange(8, 50000);
    // Gives 0 for a row outside the list, such as the -1 Qt reports when nothing is current; the
    // callers then raise it to the minimum of 8.
    const auto defaultRate = [this](int row) {
        return row >= 0 && row < static_cast<int>(m_codecs.size()) ? int{m_codecs[static_cast<size_t>(row)].defaultBitRate}
                                                                     : 0;
    };
    // A given rate wins over the codec's default: 192500 shows as 192, and 1500 is raised to 8.
    m_rate->setValue(std::max(8, (bitRate > 0 ? bitRate : defaultRate(selected)) / 1000));
    // Connected only after the initial selection and rate are set, so the signal cannot replace
    // the caller's rate. Later row changes load the new codec's default over whatever was entered.
    connect(m_list, &QListWidget::currentRowChanged, this,
            [this, defaultRate](int row) { m_rate->setValue(std::max(8, defaultRate(row) / 1000)); });

    auto* form = new QFormLayout;
    form->addRow(LoadUiText(kTextCodec), m_list);
    form->addRow(LoadUiText(kTextBitRate), m_rate);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// 0 means that no row is current.
uint32_t CCodecChooserDlg::ChosenId() const
{
    const int row = m_list->currentRow();
    return row >= 0 && row < static_cast<int>(m_codecs.size()) ? m_codecs[static_cast<size_t>(row)].id : 0;
}

int CCodecChooserDlg::ChosenBitRate() const
{
    // Whole thousands only: 192500 passed in comes back as 192000 even if untouched.
    return m_rate->value() * 1000;
}

bool CCodecChooser::Choose(bool video, const std::vector<mcl::CodecInfo>& codecs, uint32_t& id, int& bitRate)
{
    CCodecChooserDlg dlg(video, codecs, id, bitRate);
    // Accepting with nothing selected counts as a cancel; id and bitRate then keep their values.
    if (GetAppContext().RunModalPaused(dlg) != QDialog::Accepted || dlg.ChosenId() == 0)
        return false;
    id = dlg.ChosenId();
    bitRate = dlg.ChosenBitRate();
    return true;
}
