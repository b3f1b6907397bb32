/*
 * Shows the program's picture with the title and version painted over it, above a white strip that
 * holds the OK button and either two caption and link rows or a logo. The constructor only loads
 * the texts and the picture; Build creates the child controls at the first show and takes every
 * position from the picture's size. Painting uses the same picture size, so the painted parts and
 * the controls stay aligned.
 */
#include "dialogs/DlgAbout.h"

#include "controls/CtrlLabel.h"
#include "controls/DefaultButton.h"
#include "controls/OwnerDrawButton.h"
#include "platform/LangPack.h"
#include "util/FontMgr.h"
#include "util/UiText.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

constexpr int kPicture = 196;
constexpr int kMark = 223;
constexpr unsigned kTextTitle = 10008;
constexpr unsigned kTextWindowTitle = 10940;
constexpr unsigned kTextCaption1 = 10002;
constexpr unsigned kTextLink1 = 10389;
constexpr unsigned kTextCaption2 = 10007;
constexpr unsigned kTextLink2 = 10390;
constexpr unsigned kTextOk = 10217;
constexpr int kRevision = 1782;

} // namespace

QString CDlgAbout::VersionText()
{
    return QStringLiteral("3, 1, 7").replace(QStringLiteral(", "), QStringLiteral(".")) +
           QStringLiteral(" (Rev%1)").arg(kRevision);
}

CDlgAbout::CDlgAbout(bool branded, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_branded(branded)
{
    setObjectName(QStringLiteral("DlgAbout"));
    m_titleText = LoadUiText(kTextTitle) + QLatin1Char(' ') + VersionText();
    m_picture = platform::LangPack::Instance().Picture(kPicture);
    setWindowTitle(LoadUiText(kTextWindowTitle));
}

CDlgAbout::~CDlgAbout() = default;

// The label starts 10 pixels wide, grows to fit its text, and is then set back to a height of 20
// so that captions and links share one row height. The dialog is its Qt parent and deletes it;
// m_labels only refers to it.
CCtrlLabel* CDlgAbout::AddLabel(unsigned text, int id, QPoint at, bool link)
{
    auto* label = new CCtrlLabel(this);
    label->SetFont(GetFontMgr().GetFont(2, 8, false, link));
    label->SetBkColor(Qt::white);
    label->SetTextColor(link ? QColor(0, 0, 255) : QColor(0, 0, 0));
    label->Create(LoadUiText(text), SS_LEFT, QRect(at, QSize(10, 20)), this, id);
    label->SizeToText();
    label->resize(label->width(), 20);
    if (link)
        label->SetLinkMode(true);
    m_labels.push_back(label);
    return label;
}

void CDlgAbout::Build()
{
    // Each show calls this again, and without the test a second set of controls would be stacked
    // on the first.
    if (m_built)
        return;
    m_built = true;
    const int w = m_picture.width();
    const int h = m_picture.height();
    const QImage mark = platform::LangPack::Instance().Picture(kMark);
    m_mark = new QLabel(this);
    m_mark->setPixmap(QPixmap::fromImage(mark));
    m_mark->setGeometry(14, h - 45, mark.width(), mark.height());
    if (!m_branded) {
        const struct {
            unsigned caption;
            int captionId;
            unsigned link;
            int linkId;
            int y;
        } rows[] = {{kTextCaption1, kIdCaption1, kTextLink1, kIdLink1, h + 30},
                    {kTextCaption2, kIdCaption2, kTextLink2, kIdLink2, h + 45}};
        for (const auto& row : rows) {
            CCtrlLabel* caption = AddLabel(row.caption, row.captionId, QPoint(14, row.y), false);
            // The link starts 18 pixels after its caption. QRect::right() is the last pixel
            // inside, hence the extra 1: a caption at 14 that is 100 wide has right() 113, and its
            // link starts at 132.
            AddLabel(row.link, row.linkId, QPoint(caption->geometry().right() + 1 + 18, row.y), true);
        }
    }
    m_ok = new CCtrlBtnMac(LoadUiText(kTextOk), this);
    m_ok->setFont(GetFontMgr().GetFont(0, 8, false, false));
    // A rectangle made from two points includes both corners, so the button is 51 by 23 pixels.
    m_ok->setGeometry(QRect(QPoint(w - 60, h + 33), QPoint(w - 10, h + 55)));
    connect(m_ok, &QAbstractButton::clicked, this, &QDialog::accept);
    SetDefaultButton(*this, m_ok);
    m_mark->show();
    m_ok->show(); // made while the window may already be showing
    setFixedSize(w, h + 70);
}

std::vector<CCtrlLabel*> CDlgAbout::Labels() const
{
    return m_labels;
}

void CDlgAbout::showEvent(QShowEvent* event)
{
    // Runs before the base handler so that the controls and the fixed size are in place for the
    // first display.
    Build();
    QDialog::showEvent(event);
}

void CDlgAbout::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = m_picture.width();
    const int h = m_picture.height();
    p.drawImage(0, 0, m_picture);
    p.fillRect(QRect(0, h, width(), height() - h), Qt::white);
    if (m_branded && !m_logo.isNull())
        p.drawImage(0, h + 30, m_logo);
    p.setFont(GetFontMgr().GetFont(2, 9, true, false));
    p.setPen(QColor(31, 59, 90));
    // The text is right-aligned and ends 12 pixels short of the picture's right edge, starting 85
    // pixels above its bottom.
    p.drawText(QRect(QPoint(4, h - 85), QPoint(w - 12, h)), Qt::AlignRight | Qt::AlignTop, m_titleText);
}

void CDlgAbout::mousePressEvent(QMouseEvent* event)
{
    // windowHandle() is null until the dialog has a native window. The move itself is handed to
    // the window system, so no mouse-move handling is needed here.
    if (event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    QDialog::mousePressEvent(event);
}
