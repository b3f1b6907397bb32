#pragma once
// The disc-size gauge: how much of a CD (800 MB), a single-layer DVD (4.7 GB) or a
// dual-layer DVD (8.5 GB) the project would fill, in units of 2048 bytes, with tick marks
// and size labels under the bar. One list chooses the DVD size, another how pictures and
// videos are stored on the disc, which the estimate depends on ("SaveOrigPic").
#include <QFontMetrics>
#include <QString>
#include <QWidget>

#include <vector>

class CCtrlComboBox;
class CCtrlProgMac;

// The marks and labels of one gauge, placed for a gauge rectangle.
struct BarSizeScale {
    struct Mark {
        QRect rect;
        bool black = false;
    };
    struct Label {
        QRect box;
        QString text;
    };
    int range = 0;
    std::vector<Mark> marks;
    std::vector<Label> labels;

    // dvd: the project's disc is a DVD; dualLayer: the DVD list shows the dual layer.
    static BarSizeScale For(bool dvd, bool dualLayer, const QRect& gauge);

    // The labels as drawn: each as wide as its text in the font, centred on its mark; where
    // two would meet, the earlier one moves left to leave a gap, and a middle label that
    // then meets the one before it is left out (a narrow gauge shows its ends only).
    std::vector<Label> PlacedLabels(const QFontMetrics& metrics) const;
    static constexpr int kLabelGap = 6;
};

class CBarSize : public QWidget {
    Q_OBJECT
public:
    enum ControlId { kIdGauge = 4256, kIdStorage = 4257, kIdDiscSize = 4258 };
    static constexpr int kRangeCd = 405000;
    static constexpr int kRangeDvd = 2441600;
    static constexpr int kRangeDvdDual = 4393050;
    // Height the bar needs for the gauge, its marks and labels.
    static constexpr int kHeight = 31;

    explicit CBarSize(QWidget* parent = nullptr);
    ~CBarSize() override;

    // Recomputes on hints 0, 8448, 8450, 8451, 8452 and 8453; repaints on every hint.
    void OnUpdate(int hint, void* hintObject);

    CCtrlProgMac& Gauge() const { return *m_gauge; }
    CCtrlComboBox& DiscSizeList() const { return *m_discSize; }
    CCtrlComboBox& StorageList() const { return *m_storage; }
    int GetEstimate() const { return m_estimate; }
    bool IsDvd() const { return m_dvd; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Recompute();
    void OnStorageChanged(int index);
    void OnDiscSizeChanged(int index);
    void Estimate();

    CCtrlProgMac* m_gauge;
    CCtrlComboBox* m_discSize;
    CCtrlComboBox* m_storage;
    int m_estimate = 0;
    bool m_dvd = false;
};
