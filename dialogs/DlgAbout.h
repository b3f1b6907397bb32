#pragma once
// The About box: the program's picture with its title and version, two lines with web
// links, and OK; the branded look shows the branding logo below the picture instead of the
// links. A window with its own title bar, which can also be dragged by any point.
#include <QDialog>
#include <QImage>
#include <QString>

class CCtrlBtnMac;
class CCtrlLabel;
class QLabel;

class CDlgAbout : public QDialog {
    Q_OBJECT
public:
    enum ControlId { kIdCaption1 = 20736, kIdLink1 = 20737, kIdCaption2 = 20738, kIdLink2 = 20739 };

    explicit CDlgAbout(bool branded, QWidget* parent = nullptr);
    ~CDlgAbout() override;

    // "3.1.7 (Rev1782)".
    static QString VersionText();
    QString GetTitleText() const { return m_titleText; }
    void SetLogo(const QImage& logo) { m_logo = logo; }

    // Places the controls and sizes the window (done when it is first shown).
    void Build();
    // The caption and link labels in id order; empty in the branded look.
    std::vector<CCtrlLabel*> Labels() const;
    CCtrlBtnMac* OkButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CCtrlLabel* AddLabel(unsigned text, int id, QPoint at, bool link);

    QString m_titleText;
    QLabel* m_mark = nullptr;
    std::vector<CCtrlLabel*> m_labels;
    CCtrlBtnMac* m_ok = nullptr;
    QImage m_picture;
    QImage m_logo;
    bool m_branded;
    bool m_built = false;
};
