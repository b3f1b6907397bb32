#pragma once
// The owner-drawn button family: rounded push buttons with a 3-D bevel, square check boxes,
// round radio buttons, push-like check and radio buttons, and the disclosure button.
//
// A click is reported by the BnClicked signal (control id, button) and by QAbstractButton's
// clicked(). Push and disclosure buttons use QAbstractButton's own mouse and key handling;
// check boxes and radio buttons handle the mouse and the space bar themselves.
#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPixmap>

// Style bits of the button window, kept as on the dialogs that name them.
enum ButtonStyle : unsigned {
    BS_LEFTTEXT = 0x20,
    BS_LEFT = 0x100,
    BS_RIGHT = 0x200,
    BS_TOP = 0x400,
    BS_BOTTOM = 0x800,
    BS_PUSHLIKE = 0x1000,
    BS_FLAT = 0x8000,
};

// The seven colours a button paints with.
struct BtnColours {
    QColor highlight;
    QColor light;
    QColor face;
    QColor faceShadowMid;
    QColor shadow;
    QColor darkShadow;
    QColor shadowDarkMid;
};

class CCtrlBtnMac : public QAbstractButton {
    Q_OBJECT
public:
    enum Kind { KindPush = 0, KindCheck = 1, KindRadio = 2, KindCustomColour = 3 };
    enum ItemState : unsigned { OdsSelected = 1, OdsDisabled = 4, OdsFocus = 0x10 };

    explicit CCtrlBtnMac(QWidget* parent = nullptr);
    CCtrlBtnMac(const QString& text, QWidget* parent = nullptr);

    Kind GetKind() const { return m_kind; }

    // Control id carried by BnClicked.
    void SetDlgCtrlID(int id) { m_id = id; }
    int GetDlgCtrlID() const { return m_id; }

    // BS_* bits.
    void SetButtonStyle(unsigned style);
    unsigned GetButtonStyle() const { return m_style; }
    // Starts a new radio group among the parent's children (the dialog group flag).
    void SetGroupStart(bool start) { m_groupStart = start; }
    bool IsGroupStart() const { return m_groupStart; }

    // Check boxes and radios: 0 unchecked, 1 checked, 2 indeterminate. Push: no effect.
    // Sends no notification.
    void SetCheck(int state);
    int GetCheck() const { return m_check; }
    bool IsHeld() const { return m_held; }

    // Swatch colour: an invalid colour shows the caption.
    void SetColor(const QColor& colour);
    QColor GetColor() const { return m_swatch; }
    void SetTextColor(const QColor& colour);
    void SetOwnBackground(bool own) { m_ownBackground = own; }
    void SetBold(bool bold);
    void SetMarkStyle(int style);   // 0 tick, 1 cross
    void SetImageFrame(int frame);  // 0 none, 1 raised, 2 sunken
    // Image drawn instead of the caption; SetIcon wins over SetBitmap.
    void SetIcon(const QPixmap& icon);
    void SetBitmap(const QPixmap& bitmap);
    QSize ImageSize() const { return m_imageSize; }

    // Caption size in the button font plus room for the glyph.
    QSize CalcCheckSize() const;
    QSize CalcRadioSize() const;

    const BtnColours& Colours() const { return m_colours; }
    // Colours of a kind 0-2 button from the system colours, or of a custom-colour button
    // from its face (highlight and shadow-dark mid kept from previous).
    static BtnColours DeriveColours(Kind kind, const QColor& face, const BtnColours& previous);

    // Geometry rules, in client coordinates.
    QRect GetGlyphRect() const;
    QRect CaptionRect() const;
    QRect ImageRect() const;
    QRect FocusRect() const;

    QSize sizeHint() const override;

signals:
    void BnClicked(int controlId, CCtrlBtnMac* button);

protected:
    CCtrlBtnMac(Kind kind, QWidget* parent);

    virtual void DrawCheckMark(QPainter& p, QRect glyph, unsigned style, unsigned itemState);
    void DrawRadioMark(QPainter& p, QRect glyph, unsigned itemState);
    virtual void DrawButton(QPainter& p);
    void RebuildColours();
    unsigned ItemStateNow() const;
    void RedrawGlyph();
    void Notify();
    void SetHeld(bool held);

    // The click of a check box or radio (mouse, space bar or mnemonic): new state, notify.
    virtual void Toggle() {}

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

    Kind m_kind;
    int m_id = 0;
    unsigned m_style = 0;
    bool m_groupStart = false;
    QColor m_swatch;       // invalid: none
    QColor m_textColour;   // invalid: none
    bool m_ownBackground = false;
    bool m_bold = false;
    int m_markStyle = 0;
    int m_imageFrame = 0;
    QSize m_imageSize;
    QPixmap m_icon;
    QPixmap m_bitmap;
    bool m_held = false;
    int m_check = 0;
    BtnColours m_colours;

private:
    void DrawPushFace(QPainter& p, const QRect& r, unsigned state);
    void DrawPushLikeFace(QPainter& p, const QRect& r, unsigned state);
    void DrawRaisedBevel(QPainter& p, const QRect& r);
    void DrawSunkenBevel(QPainter& p, const QRect& r, bool lighter);
    void DrawCornerPixels(QPainter& p, const QRect& r);
    void DrawCaption(QPainter& p, unsigned state);
    void DrawImage(QPainter& p, unsigned state);
    QSize CaptionSize() const;
    QFont CaptionFont() const;
};

// Check box with a tick, a cross or the indeterminate dash.
class CCtrlCheckBoxMac : public CCtrlBtnMac {
    Q_OBJECT
public:
    explicit CCtrlCheckBoxMac(QWidget* parent = nullptr);
    CCtrlCheckBoxMac(const QString& text, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void Toggle() override;
};

// Radio button; its group is the run of the parent's child widgets from the nearest group
// start up to the next one (all siblings when no sibling starts a group).
class CCtrlBtnMacRadio : public CCtrlBtnMac {
    Q_OBJECT
public:
    explicit CCtrlBtnMacRadio(QWidget* parent = nullptr);
    CCtrlBtnMacRadio(const QString& text, QWidget* parent = nullptr);

    // Clears every other checked radio of the group.
    void UncheckGroup();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void Toggle() override;
};

// Disclosure button: a swatch-coloured face with a triangle that points right when
// collapsed and down when expanded; a click toggles it, showing an intermediate arrow for
// 50 ms first.
class CCtrlBtnMacMore : public CCtrlBtnMac {
    Q_OBJECT
public:
    explicit CCtrlBtnMacMore(QWidget* parent = nullptr);
    CCtrlBtnMacMore(const QString& text, QWidget* parent = nullptr);

    void SetExpanded(bool expanded);
    bool IsExpanded() const { return m_expanded; }
    void SetArrowLeft(bool left);
    bool IsAnimating() const { return m_animate; }
    // Anchor of the arrow: its x and the top row y0.
    QPoint ArrowAnchor() const;

    QSize sizeHint() const override;

protected:
    void DrawButton(QPainter& p) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_animate = false;
    bool m_arrowLeft = false;
    bool m_expanded = false;
    bool m_mouseDownInside = false;
};
