/*
 * Shows the start-up pictures in a frameless white window that can end itself by a timer. The
 * mode, the logo and the wait must be set before Build, which runs once, at the first show event
 * at the latest, and reads them to place the labels, start the timer and fix the size.
 */
#include "dialogs/DlgSplash.h"

#include "platform/LangPack.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QWindow>

CDlgSplash::CDlgSplash(QWidget* parent) : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("DlgSplash"));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
}

CDlgSplash::~CDlgSplash() = default;

void CDlgSplash::SetMode(int mode)
{
    // Any mode, 0 included, turns self-closing on; without this call no timer starts and accept
    // ends the dialog as usual.
    m_autoClose = true;
    m_mode = mode;
}

void CDlgSplash::Build()
{
    if (m_built)
        return;
    m_built = true;
    const platform::LangPack& pack = platform::LangPack::Instance();
    const QImage picture = pack.Picture(kPicture);
    const int w = picture.width();
    const int h = picture.height();
    m_picture = new QLabel(this);
    m_picture->setPixmap(QPixmap::fromImage(picture));
    m_picture->setGeometry(0, 0, w, h);
    const QImage mark = pack.Picture(kMark);
    m_mark = new QLabel(this);
    m_mark->setPixmap(QPixmap::fromImage(mark));
    m_mark->setGeometry(10, h - 45, mark.width(), mark.height());
    // The wait counts from Build, so a call made ahead of showing uses up part of it.
    if (m_autoClose)
        m_timer = startTimer(m_closeAfterMs);
    int growth = 0;
    if (m_mode == kModeBranded && !m_logo.isNull()) {
        m_logoLabel = new QLabel(this);
        m_logoLabel->setPixmap(QPixmap::fromImage(m_logo));
        m_logoLabel->setGeometry(0, h + 10, m_logo.width(), m_logo.height());
        growth = m_logo.height() - 20;
    }
    for (QLabel* label : {m_picture, m_mark, m_logoLabel})
        if (label)
            label->show(); // made while the window may already be showing
    // For a picture 300 high and a logo 60 high, growth is 40 and the window 375 high; the logo
    // fills 310 to 370.
    setFixedSize(w, h + 35 + growth);
}

void CDlgSplash::showEvent(QShowEvent* event)
{
    Build();
    QDialog::showEvent(event);
}

void CDlgSplash::accept()
{
    if (m_autoClose)
        return; // Enter does not end the splash early
    QDialog::accept();
}

void CDlgSplash::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return QDialog::timerEvent(event);
    // Qt timers repeat until they are killed.
    killTimer(m_timer);
    m_timer = 0;
    reject();
}

void CDlgSplash::mousePressEvent(QMouseEvent* event)
{
    // The native window exists only once the widget has been created on the platform, hence the
    // null check.
    if (event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    QDialog::mousePressEvent(event);
}
