#pragma once
// The random-transition set: a check list of the installed transitions beside a preview of
// the selected one. OK writes the transitions left unticked as the set that every random
// transition choice of the program leaves out; OK with none ticked warns and stays.
#include "dialogs/DlgSelectSet.h"

#include <memory>

class CCtrlPreviewEffect;
class CEffectMgr;

class CDlgRndCustom : public CDlgSelectSet {
    Q_OBJECT
public:
    static constexpr int kIdPreview = 4099;
    static constexpr unsigned kTextTitle = 10184;
    static constexpr unsigned kTextPrompt = 10152;
    static constexpr unsigned kTextNoneChosen = 10151;
    static constexpr unsigned kTextNoneChosenCaption = 10149;

    // The transitions of the folder (the program's plug-in folder when empty).
    explicit CDlgRndCustom(QWidget* parent = nullptr, const QString& pluginFolder = QString());
    ~CDlgRndCustom() override;

    // Builds the list and the preview; DoModal does it when the caller has not.
    void CreateAll();
    int DoModal() override;

    CCtrlPreviewEffect* GetPreview() const { return m_preview; }
    CEffectMgr& GetEffectMgr() const { return *m_manager; }
    int GetShownEntry() const { return m_shown; }

public slots:
    void accept() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnSelectionChanged(int row);
    void OnItemChanged();

    std::unique_ptr<CEffectMgr> m_manager;
    CCtrlPreviewEffect* m_preview = nullptr; // child
    int m_shown = -1;
};
