/*
 * Shows one line of a file at a time and resumes at a byte offset kept in the profile. The
 * constructor checks the file's time stamp, seeks to the offset and reads a tip before it makes
 * the controls; OnNext reads on, and the destructor stores the offset reached. Whether m_file is
 * open is the state the other parts go by: once it is closed, the next button is disabled,
 * ReadNextTip returns at once and the destructor stores no offset. CStartupTip wraps the text by
 * character count and paints it.
 */
#include "dialogs/DlgStartupTip.h"

#include "controls/CtrlComboBox.h"
#include "controls/DefaultButton.h"
#include "controls/OwnerDrawButton.h"
#include "platform/LangPack.h"
#include "util/FontMgr.h"
#include "util/Folders.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <climits>

namespace {

constexpr unsigned kTextFileName = 10155;
constexpr unsigned kTextTitle = 10800;
constexpr unsigned kTextNext = 10801;
constexpr unsigned kTextClose = 10802;
constexpr unsigned kTextSeekFailed = 10384;
constexpr unsigned kTextHeading = 10385;
constexpr unsigned kTextNoTips = 10386;
constexpr unsigned kTextShowAtStartUp = 10477;
constexpr unsigned kTextDontShow = 10478;
constexpr int kIconNumber = 127;

const QString kSection = QStringLiteral("Tip");
const QString kKeyStartUp = QStringLiteral("StartUp");
const QString kKeyFilePos = QStringLiteral("FilePos");
const QString kKeyTimeStamp = QStringLiteral("TimeStamp");

constexpr int kRuleTop = 30;
constexpr int kRuleHeight = 3;
constexpr int kBandWidth = 50;
const QColor kBandColour(0x84, 0x82, 0x84);

// A tip longer than this is cut; a line longer than kSkipLimit bytes ends the file.
constexpr qint64 kMaxTipBytes = 4096;
constexpr qint64 kSkipLimit = 1 << 20;
// A word longer than a line's buffer is cut.
constexpr int kMaxWordChars = 99;

constexpr int kFamilyVerdana = 0;

} // namespace

CStartupTip::CStartupTip(QWidget* parent)
    : QWidget(parent)
{
    // Qt no longer clears the background with this attribute, so paintEvent has to fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CStartupTip::SetTip(const QString& text)
{
    m_lines.clear();
    QStringList lines(1);
    int running = 0;
    bool anyWord = false;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString word : words) {
        word.truncate(kMaxWordChars);
        anyWord = true;
        running += static_cast<int>(word.size()) + 1;
        // Words of 20, 20 and 10 characters bring running to 21, 42 and 53, so the third opens a
        // new line and running restarts at 11.
        if (running < kMaxLineChars) {
            // On the last line running is not reset, so once a word fails to fit, no later,
            // shorter word can slip in after it.
            lines.last() += word + QLatin1Char(' ');
        } else if (lines.size() < kMaxLines) {
            running = static_cast<int>(word.size()) + 1;
            lines.append(word + QLatin1Char(' '));
        }
    }
    // Text without any word leaves no lines at all, rather than a single empty one.
    if (anyWord)
        m_lines = lines;
    update();
}

void CStartupTip::SetIcon(const QImage& icon)
{
    m_icon = icon;
    update();
}

void CStartupTip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(0, 0, kBandWidth, height()), kBandColour);
    if (!m_icon.isNull())
        p.drawImage(QRect(kBandWidth / 2 - 16, 6, 32, 32), m_icon);
    p.fillRect(QRect(kBandWidth, kRuleTop, width() - kBandWidth, kRuleHeight), kBandColour);
    p.setPen(Qt::black);
    QFont heading(QStringLiteral("Times New Roman"));
    heading.setPixelSize(22);
    heading.setBold(true);
    p.setFont(heading);
    p.drawText(QPoint(kBandWidth + 5, 5 + QFontMetrics(heading).ascent()), LoadUiText(kTextHeading));
    QFont body(QStringLiteral("Arial"));
    body.setPixelSize(16);
    p.setFont(body);
    const int ascent = QFontMetrics(body).ascent();
    // Lines are wrapped by characters, not pixels, so a wide one can reach past the edge; the clip
    // keeps 5 pixels free on the right.
    p.setClipRect(QRect(0, 0, width() - 5, height()));
    // drawText takes the baseline, hence the added ascent: the first line's top is at 30 + 3 + 5 =
    // 38, the second's at 54.
    for (int i = 0; i < m_lines.size(); ++i)
        p.drawText(QPoint(kBandWidth + 5, kRuleTop + kRuleHeight + 16 * i + 5 + ascent), m_lines[i]);
}

QString CDlgStartupTip::TipsPath()
{
    return GetExeFolder() + LoadUiText(kTextFileName);
}

CDlgStartupTip::CDlgStartupTip(QWidget* parent, const QString& path)
    : QDialog(parent)
{
    m_showAtStartup = GetProfileInt(kSection, kKeyStartUp, 1) != 0;
    qint64 position = GetProfileInt(kSection, kKeyFilePos, 0);

    m_file.setFileName(path.isEmpty() ? TipsPath() : path);
    if (!QFileInfo(m_file.fileName()).isFile() || !m_file.open(QIODevice::ReadOnly)) {
        m_tip = LoadUiText(kTextNoTips);
    } else {
        const QDateTime modified = QFileInfo(m_file).lastModified();
        if (modified.isValid()) {
            const QString stamp = QString::number(static_cast<qint32>(modified.toSecsSinceEpoch()));
            // Any difference counts, so a file replaced by an older one also starts again from the
            // top.
            if (stamp != GetProfileString(kSection, kKeyTimeStamp)) {
                position = 0;
                WriteProfileString(kSection, kKeyTimeStamp, stamp);
            }
            // An offset equal to the size is accepted: it is what remains after the last tip, and
            // ReadNextTip then wraps to the top.
            if (position < 0 || position > m_file.size() || !m_file.seek(position)) {
                m_tip = LoadUiText(kTextSeekFailed);
                m_file.close();
            } else {
                ReadNextTip();
            }
        }
    }

    const QFont& small = GetFontMgr().GetFont(kFamilyVerdana, 8, false, false);
    m_tipWindow = new CStartupTip(this);
    m_tipWindow->SetTip(m_tip);
    m_tipWindow->SetIcon(QImage::fromData(platform::LangPack::Instance().Resource(QStringLiteral("icons"), kIconNumber)));
    m_startUp = new CCtrlComboBox(this);
    m_startUp->setFont(small);
    m_startUp->addItem(LoadUiText(kTextShowAtStartUp));
    m_startUp->addItem(LoadUiText(kTextDontShow));
    m_startUp->setCurrentIndex(m_showAtStartup ? 0 : 1);
    m_next = new CCtrlBtnMac(LoadUiText(kTextNext), this);
    m_next->SetDlgCtrlID(kIdNext);
    m_next->setFont(small);
    m_next->setEnabled(m_file.isOpen());
    connect(m_next, &QAbstractButton::clicked, this, &CDlgStartupTip::OnNext);
    m_close = new CCtrlBtnMac(LoadUiText(kTextClose), this);
    m_close->setFont(small);
    connect(m_close, &QAbstractButton::clicked, this, &CDlgStartupTip::reject);
    SetDefaultButton(*this, m_close);

    setWindowTitle(LoadUiText(kTextTitle));
    resize(440, 280);
}

CDlgStartupTip::~CDlgStartupTip()
{
    if (m_file.isOpen()) {
        // The profile holds an int, so a larger offset is capped at INT_MAX instead of wrapping
        // round.
        WriteProfileInt(kSection, kKeyFilePos, static_cast<int>(std::min<qint64>(m_file.pos(), INT_MAX)));
        m_file.close();
    }
}

// Returns false only at the end of the file. An empty line is a result too and comes back as an
// empty string.
bool CDlgStartupTip::ReadLine(QString& line)
{
    if (m_file.atEnd())
        return false;
    QByteArray bytes = m_file.readLine(kMaxTipBytes);
    // A last line without a line end also lacks the '\n', but the file is then at its end and
    // nothing is skipped. Of a 5000-byte line the first 4096 bytes are kept and the rest is read
    // past, so that the next call starts on a new line.
    if (!bytes.endsWith('\n') && !m_file.atEnd()) {
        // The rest of an overlong line is skipped, up to a bound: a file without line ends
        // counts as read to its end.
        qint64 skipped = 0;
        char c = 0;
        while (skipped < kSkipLimit && m_file.getChar(&c) && c != '\n')
            ++skipped;
        // Moving to the end makes the next read wrap to the top instead of resuming inside the
        // same long line.
        if (skipped >= kSkipLimit)
            m_file.seek(m_file.size());
    }
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    line = QString::fromUtf8(bytes);
    return true;
}

void CDlgStartupTip::ReadNextTip()
{
    if (!m_file.isOpen())
        return;
    if (ReadLine(m_tip))
        return;
    // The first read fails at the end of the file, so reading goes on from the top. If that fails
    // too, the file has no line to give and is closed, which OnNext shows by disabling the button.
    if (m_file.seek(0) && ReadLine(m_tip))
        return;
    m_file.close();
    m_tip = LoadUiText(kTextNoTips);
}

void CDlgStartupTip::OnNext()
{
    ReadNextTip();
    m_tipWindow->SetTip(m_tip);
    m_next->setEnabled(m_file.isOpen());
}

void CDlgStartupTip::reject()
{
    // The close button, Esc and, through accept, Enter all end up here, so the drop list's choice
    // is stored whichever way the box is closed.
    WriteProfileInt(kSection, kKeyStartUp, m_startUp->currentIndex() == 0 ? 1 : 0);
    QDialog::reject();
}

void CDlgStartupTip::accept()
{
    reject();
}

void CDlgStartupTip::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int w = width();
    const int h = height();
    // At 440 x 280 the tip ends at y 240 and the row of controls starts at 248, with the next
    // button at x 260 to 340 and the close button at 350 to 430.
    m_tipWindow->setGeometry(10, 10, w - 20, h - 50);
    m_startUp->setGeometry(10, h - 32, 200, 24);
    m_close->setGeometry(w - 90, h - 32, 80, 24);
    m_next->setGeometry(w - 180, h - 32, 80, 24);
}
