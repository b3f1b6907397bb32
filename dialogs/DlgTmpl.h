#pragma once
// The clip-show template wizard: the clip show's album plays in a looping preview while the
// user replaces its pictures with their own (the preview follows each replacement) and
// chooses a target folder. Finish writes the package media the album still uses into that
// folder, renders each multi-picture slide into a video of its own there, one after the
// other, and relinks the slides; the caller then takes the album from the clip show.
//
// Package entries come from outside: a file written into the target folder is named by the
// last component of the entry's name only (never "", "." or ".."), and two entries with the
// same file name get different files.
#include "dialogs/DlgRenderVid.h"

#include "controls/CtrlTabPanel.h"
#include "editors/CtrlPicList.h"

#include <QPixmap>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CAlbum;
class CCtrlBtnMac;
class CCtrlEdit;
class CCtrlLabel;
class CCtrlPreviewAlbum;
class CCtrlSlider;
class CProjTmpl;
class CProjTmplThumbCache;
class CSlide;
class CSlideFrameSrc;

// The template's pictures (mapped: a replaced one as its replacement), in album order.
void ListPictureFiles(CProjTmpl& clipShow, QStringList& list, bool mapped);
// The name a package entry gets in the target folder: its last component; empty for a name
// that ends in a separator, ".", ".." or nothing.
QString SafeEntryFileName(const QString& entry);
// The file an entry is written to in a folder where this run already wrote the names taken
// (lower case): its safe name, made unique ("name_2.ext", ...); empty when it has none.
QString TargetFileName(const QString& entry, QSet<QString>& taken);

// The pictures tab: one entry per picture slot of the template, in order.
class CDlgTmplMainPic : public CCtrlTabPanelPg {
    Q_OBJECT
public:
    static constexpr int kIdList = 4096;
    static constexpr int kIdReplace = 4098;
    static constexpr int kIdRestore = 4099;
    using Chooser = std::function<int(QStringList& files)>;

    explicit CDlgTmplMainPic(QWidget* parent = nullptr);
    ~CDlgTmplMainPic() override;

    QString GetTitle() const override;
    bool IsPageShown() override;
    void SetTemplate(CProjTmpl* clipShow);
    void SetPreview(CCtrlPreviewAlbum* preview) { m_preview = preview; }
    // The picture dialog (tests replace it).
    void SetChooser(Chooser chooser) { m_chooser = std::move(chooser); }

    void OnReplace();
    void OnRestore();
    // Tells the package and the preview which picture stands in each slot.
    void ApplyPictures();

    CCtrlPicList* List() const;
    CCtrlBtnMac* ReplaceButton() const { return m_replace; }
    CCtrlBtnMac* RestoreButton() const { return m_restore; }
    // The path shown in slot k.
    QString SlotPath(int k) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class CPicList;
    void SetSlot(int k, const QString& path);
    std::vector<int> SelectedRows() const;

    CProjTmpl* m_template = nullptr;
    CCtrlPreviewAlbum* m_preview = nullptr;
    // The list reads its thumbnails through the cache, so it goes first.
    std::unique_ptr<CProjTmplThumbCache> m_thumbCache;
    std::unique_ptr<CPicList> m_list;
    CCtrlBtnMac* m_replace;
    CCtrlBtnMac* m_restore;
    Chooser m_chooser;
};

// The hidden tab that hosts the output format, whose settings the renders use.
class CDlgTmplMainConf : public CCtrlTabPanelPg {
    Q_OBJECT
public:
    explicit CDlgTmplMainConf(QWidget* parent = nullptr) : CCtrlTabPanelPg(parent) {}
    QString GetTitle() const override;
    bool IsPageShown() override { return false; }
    void SetContent(QWidget* content);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content = nullptr;
};

// The target-folder tab.
class CDlgTmplMainDir : public CCtrlTabPanelPg {
    Q_OBJECT
public:
    explicit CDlgTmplMainDir(QWidget* parent = nullptr);

    QString GetTitle() const override;
    void SetTemplate(CProjTmpl* clipShow);
    // The first of base/Title/, base/Title1/, base/Title2/, ... that does not exist; empty
    // without a title.
    QString MakeTargetFolder(const QString& base) const;
    QString GetFolder() const;
    void SetFolderFrom(const QString& base);
    const QString& GetTitleName() const { return m_title; }
    void OnBrowse();

    CCtrlEdit* FolderBox() const { return m_folder; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    CCtrlLabel* m_label;
    CCtrlEdit* m_folder;
    CCtrlBtnMac* m_browse;
};

// The wizard's one page: preview, play button, position slider, hint and the tabs.
class CDlgTmplMain : public CDlgRenderVidOut {
    Q_OBJECT
public:
    explicit CDlgTmplMain(QWidget* parent = nullptr);
    ~CDlgTmplMain() override;

    void SetTemplate(CProjTmpl* clipShow);
    void DataToControls() override;
    void ControlsToData() override {}
    void EnableControls(bool enable) override;
    bool OnSetActive() override;

    void OnPlay();
    void OnSliderMoved(bool released);

    CCtrlPreviewAlbum* Preview() const { return m_preview; }
    CCtrlSlider* Slider() const { return m_slider; }
    CCtrlBtnMac* PlayButton() const { return m_play; }
    CCtrlTabPanel* Tabs() const { return m_tabs; }
    CDlgTmplMainPic* PicturePage() const { return m_picPage; }
    CDlgTmplMainDir* FolderPage() const { return m_dirPage; }
    bool IsPlaying() const { return m_playing; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CProjTmpl* m_template = nullptr;
    std::unique_ptr<CAlbum> m_album;
    CCtrlPreviewAlbum* m_preview;
    bool m_playing = false;
    bool m_noRoomShown = false; // the package's media did not fit the private folder
    CCtrlSlider* m_slider;
    CCtrlBtnMac* m_play;
    QPixmap m_iconPlay;
    QPixmap m_iconPause;
    CCtrlTabPanel* m_tabs;
    CDlgTmplMainPic* m_picPage;
    CDlgTmplMainConf* m_confPage;
    CDlgTmplMainDir* m_dirPage;
    CCtrlLabel* m_hint;
};

class CDlgTmpl : public CDlgRenderVid {
    Q_OBJECT
public:
    explicit CDlgTmpl(QWidget* parent = nullptr);
    ~CDlgTmpl() override;

    void SetTemplate(CProjTmpl* clipShow);
    void StartRender() override;
    void OnRenderDone(const QString& path) override;

    CDlgTmplMain* GetMainPage() const { return m_mainPage; }
    const QStringList& RenderedPaths() const { return m_renderedPaths; }
    // Finish's first step: writes the package media the album still uses into the folder;
    // false after a message.
    bool ExtractMedia(const QString& folder);

private:
    void RenderNext();

    CProjTmpl* m_template = nullptr;
    std::unique_ptr<CAlbum> m_album;
    std::vector<CSlide*> m_multiSlides;
    QStringList m_renderedPaths;
    int m_nextIndex = 0;
    CDlgTmplMain* m_mainPage; // owned by the sheet
    std::unique_ptr<CSlideFrameSrc> m_source;
};
