#pragma once
// The start-up tips: one tip at a time from the tips file in the program folder, one tip a
// line. Every run continues after the last tip shown (the file position is kept in section
// "Tip"); a tips file with a new modification time starts again from the top. A drop list
// says whether the box shows at start-up.
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QStringList>

class CCtrlBtnMac;
class CCtrlComboBox;

// Paints a tip: a grey band with the icon on the left, a rule under the heading and the tip
// wrapped into at most ten lines.
class CStartupTip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLineChars = 50;
    static constexpr int kMaxLines = 10;

    explicit CStartupTip(QWidget* parent = nullptr);

    // Wraps the text into the lines: a word stays on the line while the line's running
    // length (words plus one space each) stays below kMaxLineChars; words past the tenth
    // line are dropped.
    void SetTip(const QString& text);
    void SetIcon(const QImage& icon);
    const QStringList& Lines() const { return m_lines; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_lines;
    QImage m_icon;
};

class CDlgStartupTip : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdNext = 1001;
    static constexpr int kIdStartUp = 1004;

    // Reads the profile, opens the tips file (TipsPath() when none is given) and reads the
    // tip to show.
    explicit CDlgStartupTip(QWidget* parent = nullptr, const QString& path = QString());
    // Stores the position of the next tip.
    ~CDlgStartupTip() override;

    bool GetShowAtStartup() const { return m_showAtStartup; }
    // False when no tips file could be read: the box is not to be shown.
    bool HasTips() const { return m_file.isOpen(); }
    const QString& GetTip() const { return m_tip; }
    // The tips file: UI text 10155 in the program folder.
    static QString TipsPath();

    CStartupTip* GetTipWindow() const { return m_tipWindow; }
    CCtrlComboBox* GetStartUpList() const { return m_startUp; }
    CCtrlBtnMac* GetNextButton() const { return m_next; }
    CCtrlBtnMac* GetCloseButton() const { return m_close; }

public slots:
    void OnNext();
    void reject() override;
    void accept() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ReadNextTip();
    bool ReadLine(QString& line);

    QFile m_file;
    bool m_showAtStartup = true;
    QString m_tip;
    CStartupTip* m_tipWindow;
    CCtrlComboBox* m_startUp;
    CCtrlBtnMac* m_next;
    CCtrlBtnMac* m_close;
};
