#pragma once
// The static text of dialogs, side bars and panels: a self-painted text with its own
// colours, a solid or two-colour gradient background, a sunken edge or a border, a
// transparent mode, flashing, a one-pixel shadow copy of the text, and a link mode in
// which a click opens a web or mail link or notifies through LinkNotify.
//
// Every setter returns the label so that calls can be chained.
#include <QColor>
#include <QCursor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

// Style bits of the label (the alignment type is the low five bits).
enum LabelStyle : unsigned {
    SS_LEFT = 0x0,
    SS_CENTER = 0x1,
    SS_RIGHT = 0x2,
    SS_LEFTNOWORDWRAP = 0xC,
    SS_TYPEMASK = 0x1F,
    SS_NOTIFY = 0x100,
    SS_CENTERIMAGE = 0x200,
};

// One band of a gradient background: columns left..right-1, one colour.
struct LabelGradientBand {
    int left;
    int right;
    QColor colour;
};

class CCtrlLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLinkNotifyCode = 0x8200;
    static constexpr int kFlashPeriodMs = 500;

    explicit CCtrlLabel(QWidget* parent = nullptr);

    // Places the label in the parent with the text, style bits and control id, and shows it.
    bool Create(const QString& text, unsigned style, const QRect& rect, QWidget* parent, int id);

    void SetDlgCtrlID(int id) { m_id = id; }
    int GetDlgCtrlID() const { return m_id; }
    void SetStyle(unsigned style);
    unsigned GetStyle() const { return m_style; }
    QString GetText() const { return m_text; }

    // The font to paint and measure with (the widget's font until one is set); no repaint.
    void SetFont(const QFont& font) { m_font = font; }
    QFont GetTextFont() const { return m_font.value_or(font()); }

    CCtrlLabel& SetBkColor(const QColor& colour, const QColor& second = QColor(0, 0, 0), bool gradient = false);
    CCtrlLabel& SetTextColor(const QColor& colour);
    CCtrlLabel& SetText(const QString& text);
    CCtrlLabel& SetSunken(bool on);
    CCtrlLabel& SetBorder(bool on);
    CCtrlLabel& SetTransparent(bool on);
    CCtrlLabel& FlashText(bool on);
    CCtrlLabel& FlashBackground(bool on);
    // A link target; empty turns link mode off. The target must be an http, https or
    // mailto link: anything else is never opened.
    CCtrlLabel& SetLink(const QString& link);
    // Link mode on shows the hand cursor (unless a cursor was set) and makes a click act:
    // with notify it emits LinkNotify, else it opens the link target (the link text, or
    // the label's text when no link was set).
    CCtrlLabel& SetLinkMode(bool on, bool notify = false);
    CCtrlLabel& SetLinkCursor(const QCursor& cursor);
    CCtrlLabel& SetShadowColor(const QColor& colour);
    // Shadow copy offset by (+1, +1) when raised, (-1, -1) otherwise.
    CCtrlLabel& SetShadow(bool on, bool raised = false);

    bool IsLinkMode() const { return m_linkMode; }
    bool IsNotify() const { return m_notify; }
    QString GetLink() const { return m_link; }
    bool HasLinkCursor() const { return m_linkCursor.has_value(); }
    // 0 none, 1 text, 2 background.
    int FlashKind() const { return m_flashKind; }
    // False in the hidden phase of flashing.
    bool FlashPhase() const { return m_flashPhase; }
    bool IsFlashTimerRunning() const { return m_flashTimer.isActive(); }

    // Size of the text in the label's font (lines broken only at line feeds).
    QSize GetTextExtent() const;
    // Resizes the label to its text extent, position kept.
    void SizeToText();
    // The height the text takes at the width, broken where the style breaks it, with the
    // edge and the border.
    int heightForWidth(int width) const override;

    // The colour the text is painted in: the text colour, or, when disabled, each channel
    // moved halfway to white.
    QColor PaintTextColour() const;
    // The client rectangle: inside the sunken edge and the border.
    QRect ClientRect() const { return contentsRect(); }

    // Bands of a gradient from first to second over the rectangle: at most 100, each
    // channel stepped in 8.8 fixed point, the last band ending at the right edge.
    static std::vector<LabelGradientBand> GradientBands(const QRect& rect, const QColor& first, const QColor& second);
    // Qt text flags of the style bits for the text.
    static int TextFlags(unsigned style, const QString& text);

signals:
    // A click in link mode with notify (code kLinkNotifyCode): the label's control id.
    void LinkNotify(int controlId, CCtrlLabel* label);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateFrame();
    void UpdateCursor();
    void OnFlashTick();
    void PaintBackground(QPainter& p, const QRect& r) const;

    int m_id = 0;
    unsigned m_style = 0;
    QString m_text;
    QColor m_textColour;
    QColor m_shadowColour = QColor(255, 255, 255);
    std::optional<QColor> m_background; // solid background; none: face colour or gradient
    QColor m_bkColour = QColor(0, 0, 0);
    QColor m_secondColour = QColor(0, 0, 0);
    bool m_gradient = false;
    bool m_flashPhase = false;
    int m_flashKind = 0;
    QTimer m_flashTimer;
    bool m_linkMode = false;
    bool m_notify = false;
    bool m_transparent = false;
    bool m_shadow = false;
    bool m_shadowRaised = false;
    bool m_sunken = false;
    bool m_border = false;
    std::optional<QCursor> m_linkCursor;
    QString m_link;
    std::optional<QFont> m_font;
};
