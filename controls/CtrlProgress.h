#pragma once
// The program's progress bars.
//
// CCtrlProgMac: a rounded bar in shades of one colour, horizontal or vertical, with a
// striped mode whose diagonal stripes move every 25 ms while the position is not shown.
// CCtrlProgTxt: a flat bar in two colours with a centred text (its own, or the
// percentage) drawn inverted over the two parts.
//
// An empty range (lower bound not below the upper) shows nothing done.
#include <QBasicTimer>
#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

// The colours a CCtrlProgMac draws with.
struct ProgShades {
    QColor base;
    QColor light1;
    QColor light2;
    QColor light3;
    QColor dark1;
    QColor dark2;
    QColor darkShadow;
    QColor middleShadow;
    QColor buttonShadow;
};

class CCtrlProgMac : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStripeTickMs = 25;
    static constexpr int kStripePeriod = 20;

    explicit CCtrlProgMac(QWidget* parent = nullptr);

    void SetBarColor(const QColor& colour);
    const ProgShades& Shades() const { return m_shades; }
    // Shades of a base colour: a lighter step adds 51 to channels up to 204, a darker one
    // takes 51 from channels above 50; the shadows come from the system colours.
    static ProgShades DeriveShades(const QColor& base);

    // The position and range as a progress control keeps them: the position stays inside
    // the range. SetPos returns the previous position.
    void SetRange(int lower, int upper);
    int SetPos(int position);
    int GetPos() const { return m_pos; }
    int Lower() const { return m_lower; }
    int Upper() const { return m_upper; }
    void SetVertical(bool vertical);
    bool IsVertical() const { return m_vertical; }

    // Striped mode: the whole bar is striped and the stripes move while it is on.
    void SetStriped(bool on);
    bool IsStriped() const { return m_striped; }
    int Phase() const { return m_phase; }
    // One step of the stripes (the 25 ms timer's).
    void StripeStep();

    // The part of the client area that shows done.
    QRect BarRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void DrawHorizontal(QPainter& p, const QRect& bar) const;
    void DrawVertical(QPainter& p, const QRect& bar) const;
    void DrawStripes(QPainter& p, const QRect& bar) const;

    int m_phase = 0;
    bool m_striped = false;
    bool m_vertical = false;
    QColor m_baseColour;
    ProgShades m_shades;
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
    QBasicTimer m_timer;
};

class CCtrlProgTxt : public QWidget {
    Q_OBJECT
public:
    explicit CCtrlProgTxt(QWidget* parent = nullptr);

    // Stores the bounds; no repaint.
    void SetRange(int lower, int upper);
    // Stores the position and repaints at once when the done width changed; returns the
    // previous position.
    int SetPos(int position);
    int GetPos() const { return m_pos; }
    void ShowText(bool show);
    // A text shown instead of the percentage; empty brings the percentage back.
    void SetText(const QString& text);
    QString GetText() const { return m_ownText; }
    // The text drawn now: the own text, else the percentage ("33%").
    QString ShownText() const;
    // Done width in pixels at the last repaint, -1 before one.
    int LastWidth() const { return m_lastWidth; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double Fraction() const;

    int m_pos = 0;
    int m_upper = 100;
    int m_lower = 0;
    QString m_ownText;
    bool m_showText = true;
    int m_lastWidth = -1;
    QColor m_filled;
    QColor m_empty;
    QColor m_textOverRest;
    QColor m_textOverDone;
};
