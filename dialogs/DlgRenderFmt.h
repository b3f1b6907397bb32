#pragma once
// The format sub-pages of the video output wizard's output page. A sub-page holds the
// format choices and, when the wizard starts, turns them into an encode engine and makes
// the frame and sound sources ready for it.
//
// CDlgRenderMpgAvi: the built-in formats, MPEG (DVD, SVCD, VCD or a custom size, PAL or
// NTSC) through the MPEG engine, or AVI through the AVI engine when the output file ends
// in ".avi". CDlgRenderExport: an exporter plug-in's options, one drop-down list each.
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class CCtrlComboBox;
class CCtrlEditInteger;
class CCtrlLabel;
class IAudioSrc;
class IEncodeEngine;
class IExporter;
class IVideoSrc;

class CDlgRenderFmt : public QWidget {
    Q_OBJECT
public:
    explicit CDlgRenderFmt(QWidget* parent = nullptr);

    // Places the sub-page in its parent, shown or hidden, with its control id.
    virtual void Create(QWidget* parent, const QRect& rect, bool visible, int id);
    virtual void EnableControls(bool enable) = 0;
    // 1 lets the render start, 0 stops it.
    virtual int ConfirmStart() = 0;
    // The engine for the choices, with the sources made ready for it; null when the user
    // cancelled a choice or a source refused the format.
    virtual std::unique_ptr<IEncodeEngine> CreateEngine(IVideoSrc* video, IAudioSrc* audio, const QString& path,
                                                        const QString& defaultName) = 0;
    // Why the last CreateEngine gave no engine, for the user; empty when the user cancelled.
    const QString& GetFailure() const { return m_failure; }

    int GetDlgCtrlID() const { return m_id; }

protected:
    void SetFailure(const QString& text) { m_failure = text; }

private:
    int m_id = 0;
    QString m_failure;
};

class CDlgRenderMpgAvi : public CDlgRenderFmt {
    Q_OBJECT
public:
    enum ControlId : int {
        kIdTvLabel = 4096,
        kIdTvList = 4097,
        kIdKindLabel = 4098,
        kIdKindList = 4099,
        kIdTimes = 4100,
        kIdWidth = 4101,
        kIdHeight = 4102,
    };
    enum Kind : int { kDvd = 0, kSvcd = 1, kVcd = 2, kCustom = 3 };

    // The size a kind gives (the custom kind keeps the current size) and whether the size
    // fields can be edited.
    struct Size {
        int width;
        int height;
        bool editable;
    };
    static Size KindRule(int kind, bool pal, int width, int height);
    // Typed sizes: width down to a multiple of 8 within 200..1920, height down to a
    // multiple of 4 within 200..1440.
    static int FitWidth(int width);
    static int FitHeight(int height);
    // Display aspect (16:9 or 4:3) x height / width.
    static double PixelAspect(int width, int height, bool wide);

    explicit CDlgRenderMpgAvi(QWidget* parent = nullptr);

    void EnableControls(bool enable) override;
    int ConfirmStart() override { return 1; }
    std::unique_ptr<IEncodeEngine> CreateEngine(IVideoSrc* video, IAudioSrc* audio, const QString& path,
                                                const QString& defaultName) override;

    // The kind list names what the file will be: an MPEG kind, or an AVI at a kind's size
    // when the output file ends in ".avi".
    void SetOutputPath(const QString& path);

    CCtrlComboBox* GetTvList() const { return m_tvList; }
    CCtrlComboBox* GetKindList() const { return m_kindList; }
    CCtrlEditInteger* GetWidthField() const { return m_width; }
    CCtrlEditInteger* GetHeightField() const { return m_height; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyKindRule();
    void OnFieldDone(int controlId);

    CCtrlLabel* m_tvLabel;
    CCtrlLabel* m_times;
    CCtrlLabel* m_kindLabel;
    CCtrlEditInteger* m_width;
    CCtrlEditInteger* m_height;
    CCtrlComboBox* m_tvList;
    CCtrlComboBox* m_kindList;
    bool m_avi = false;
};

class CDlgRenderExport : public CDlgRenderFmt {
    Q_OBJECT
public:
    static constexpr int kFirstControlId = 16384;

    // Where option i of n sits in a sub-page of that size: its column and row cell.
    static QRect OptionCell(int index, int count, const QSize& size);

    explicit CDlgRenderExport(IExporter* exporter, QWidget* parent = nullptr);

    void EnableControls(bool enable) override;
    // Asks first when the exporter warns about the frame size ("WarnExportVresHigh").
    int ConfirmStart() override;
    // Writes the chosen entries into the exporter's option records, then asks the exporter.
    std::unique_ptr<IEncodeEngine> CreateEngine(IVideoSrc* video, IAudioSrc* audio, const QString& path,
                                                const QString& defaultName) override;

    int GetOptionCount() const { return static_cast<int>(m_labels.size()); }
    CCtrlLabel* GetLabel(int option) const { return m_labels[static_cast<std::size_t>(option)]; }
    // The option's list, null for an option without one.
    CCtrlComboBox* GetList(int option) const { return m_lists[static_cast<std::size_t>(option)]; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    IExporter* m_exporter;
    std::vector<CCtrlLabel*> m_labels;   // owned as child widgets
    std::vector<CCtrlComboBox*> m_lists; // owned as child widgets; null where none
};
