#pragma once
// A picture button whose look comes from one bitmap of three frames side by side (normal,
// pressed, highlighted). It lights up while the mouse rests on it, can be latched in its
// highlighted look, can blink once a second for attention, and carries a tooltip.
#include <QAbstractButton>
#include <QImage>
#include <QString>
#include <QTimer>

namespace platform {
class LangPack;
}

class CCtrlBtnHover : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kBlinkPeriodMs = 1000;

    explicit CCtrlBtnHover(QWidget* parent = nullptr);

    // Loads the picture of that number from the language pack (the process's, or the one
    // given); its 3-D greys take the desktop's colours, and the button takes the size of one
    // frame. False, with the button left as it was, when the pack has no such picture.
    bool LoadBitmap(int pictureId);
    bool LoadBitmap(int pictureId, const platform::LangPack& pack);
    // The same from a picture; false for a null picture.
    bool SetBitmap(const QImage& picture);
    QSize FrameSize() const { return m_frameSize; }

    void SetSelected(bool latched);
    bool IsLatched() const { return m_latched; }
    void SetAttention(bool on);
    bool IsAttention() const { return m_attention; }
    bool IsBlinking() const { return m_blink.isActive(); }
    bool IsHighlighted() const { return m_highlighted; }

    // The one tooltip: its text, shown only while active.
    void SetTooltip(const QString& text, bool activate);
    // The tooltip from a UI text; a missing or empty text leaves it as it was.
    void SetTooltipRes(unsigned textId, bool activate);
    void SetTooltipRes(unsigned textId, bool activate, const platform::LangPack& pack);
    QString TooltipText() const { return m_toolTipText; }
    bool IsTooltipActive() const { return m_toolTipActive; }

    // The frame painted now: 2 latched, 1 held down, 2 highlighted, else 0.
    int CurrentFrame() const;

    // Maps the 3-D greys 0x808080, 0xC0C0C0 and 0xDFDFDF of a picture to the desktop's
    // button shadow, face and light colours.
    static QImage Map3DColours(const QImage& picture);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void OnBlinkTick();

    QImage m_bitmap;
    QSize m_frameSize;
    bool m_highlighted = false;
    bool m_tracking = false;
    bool m_latched = false;
    bool m_attention = false;
    QTimer m_blink;
    QString m_toolTipText;
    bool m_toolTipActive = false;
};
