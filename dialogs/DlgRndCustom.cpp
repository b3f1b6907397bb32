/*
 * Fills a check list with the transitions that the dialog's own effect manager finds, ticked
 * unless the configuration excludes them, and plays the selected one beside it. CreateAll builds
 * the base dialog first and then the preview, whose pointer also marks the building as done.
 * Selecting a row hands that row's effect to the preview; accept lets the base class turn the
 * ticks into chosen flags and rewrites the excluded set from them. The items hold bare effect
 * pointers, so they depend on the manager staying alive.
 */
#include "dialogs/DlgRndCustom.h"

#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "core/EffectConf.h"
#include "core/EffectMgr.h"
#include "editors/CtrlPreviewEffect.h"
#include "util/AppContext.h"
#include "util/UiText.h"

#include <QListWidget>
#include <QResizeEvent>

CDlgRndCustom::CDlgRndCustom(QWidget* parent, const QString& pluginFolder)
    : CDlgSelectSet(LoadUiText(kTextTitle), LoadUiText(kTextPrompt), parent, false)
    , m_manager(std::make_unique<CEffectMgr>(pluginFolder))
{
    const CEffectConf& conf = CEffectConf::Get();
    const int count = m_manager->GetEffectCount(kEffectTransition, true);
    // An index without an effect adds no item, so a row number is an index into Items() and not
    // into the manager.
    for (int i = 0; i < count; ++i)
        if (CEffect* effect = m_manager->GetEffectByKind(kEffectTransition, i))
            AddItem(effect->GetDisplayName(), effect, !conf.IsExcluded(effect->GetName()));
}

CDlgRndCustom::~CDlgRndCustom()
{
    // The preview goes with the window, after the effects of the own manager: it lets go of them first.
    if (m_preview) {
        m_preview->Stop(false, 0);
        m_preview->SetEffect(nullptr, 0);
    }
}

void CDlgRndCustom::CreateAll()
{
    if (m_preview)
        return;
    Create();
    m_preview = new CCtrlPreviewEffect(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->show();
    connect(GetList(), &QListWidget::currentRowChanged, this, &CDlgRndCustom::OnSelectionChanged);
    connect(GetList(), &QListWidget::itemChanged, this, &CDlgRndCustom::OnItemChanged);
    setWindowTitle(LoadUiText(kTextTitle));
    resize(486, 308);
}

int CDlgRndCustom::DoModal()
{
    CreateAll();
    return CDlgSelectSet::DoModal();
}

void CDlgRndCustom::resizeEvent(QResizeEvent* event)
{
    // The base class must lay out first: it gives the list the full width again, and the split is
    // computed from that.
    CDlgSelectSet::resizeEvent(event);
    if (!m_preview)
        return;
    QListWidget* list = GetList();
    const QRect old = list->geometry();
    // At a width of 486 the list spans 20 to 465, so split is 465 - 213 - 20 = 232: the list
    // becomes 212 wide and the preview starts at 242, 223 wide.
    const int split = old.right() - (event->size().width() - 60) / 2 - 20;
    list->setGeometry(old.left(), old.top(), split - old.left(), old.height());
    m_preview->setGeometry(split + 10, old.top(), old.right() - split - 10, old.height());
}

void CDlgRndCustom::OnSelectionChanged(int row)
{
    if (!m_preview)
        return;
    // Qt reports row -1 when no row is current; the preview then lets go of its effect.
    if (row < 0 || row >= static_cast<int>(Items().size())) {
        m_preview->Stop(true, 0);
        m_preview->SetEffect(nullptr, 0);
        m_shown = -1;
        return;
    }
    m_preview->Stop(true, 0);
    auto* effect = static_cast<CEffect*>(Items()[std::size_t(row)].data);
    effect->ApplySettings(nullptr);
    m_preview->SetSlides(GetCurrentAlbum(), 0);
    m_preview->SetEffect(effect, 0);
    m_preview->Play();
    m_shown = row;
    OnItemChanged();
}

void CDlgRndCustom::OnItemChanged()
{
    // A shown entry left unticked makes the select-all box undecided.
    QListWidgetItem* item = GetList()->currentItem();
    if (item && item->checkState() != Qt::Checked && GetSelectAll()->GetCheck() == 1)
        GetSelectAll()->SetCheck(2);
}

void CDlgRndCustom::accept()
{
    QListWidget* list = GetList();
    bool any = false;
    for (int i = 0; i < list->count(); ++i)
        any = any || list->item(i)->checkState() == Qt::Checked;
    if (!any) {
        MsgBox(this, LoadUiText(kTextNoneChosen), LoadUiText(kTextNoneChosenCaption), MB_OK | MB_ICONWARNING);
        return;
    }
    CDlgSelectSet::accept(); // the chosen flags follow the ticks
    CEffectConf& conf = CEffectConf::Get();
    conf.ClearExcluded();
    for (const Item& item : Items())
        if (!item.chosen)
            conf.ExcludeEffect(static_cast<CEffect*>(item.data)->GetName());
}
