#pragma once
// The picture shown while the program starts: the program's picture with the maker's mark,
// optionally a branding logo below; it closes itself after three seconds, Enter does not
// close it early, and it can be dragged by any point.
#include <QDialog>
#include <QImage>

class QLabel;

class CDlgSplash : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPicture = 196;
    static constexpr int kMark = 223;
    static constexpr int kCloseAfterMs = 3000;
    // The look with the logo.
    static constexpr int kModeBranded = 2;

    explicit CDlgSplash(QWidget* parent = nullptr);
    ~CDlgSplash() override;

    // Self-closing with the look: kModeBranded with a logo, 0 plain.
    void SetMode(int mode);
    void SetLogo(const QImage& logo) { m_logo = logo; }
    // Tests shorten the wait.
    void SetCloseAfter(int milliseconds) { m_closeAfterMs = milliseconds; }

    // Places the pictures and sizes the window (done when it is first shown).
    void Build();
    bool IsAutoClose() const { return m_autoClose; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QLabel* m_picture = nullptr;
    QLabel* m_mark = nullptr;
    QLabel* m_logoLabel = nullptr;
    bool m_autoClose = false;
    int m_mode = 0;
    QImage m_logo;
    int m_closeAfterMs = kCloseAfterMs;
    int m_timer = 0;
    bool m_built = false;
};
