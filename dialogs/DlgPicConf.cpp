/*
 * Builds a wizard sheet with a main page and a crop page, plus a strip at the bottom that shows
 * the slide's position and file path. A slide enters through SetSlide or, when a page reports one,
 * through OnPageSlide, which refreshes the strip and passes the slide on to the pages that don't
 * hold it yet. Edits are committed by the pages themselves. Closing therefore asks each page for
 * its pending values, while Escape first silences the field being edited.
 */
#include "dialogs/DlgPicConf.h"

#include "controls/CtrlEdit.h"
#include "controls/CtrlLabel.h"
#include "controls/OwnerDrawButton.h"
#include "core/Slide.h"
#include "dialogs/DlgPicConfCrop.h"
#include "dialogs/DlgPicConfPage.h"
#include "util/FontMgr.h"
#include "util/UiText.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include <optional>

namespace {

constexpr unsigned kTextTitle = 10373;
constexpr unsigned kTextPosition = 10370;

// The first "%d" of the text becomes the number (the text is never used as a format).
QString ReplaceNumber(QString text, int number)
{
    // Only the first marker is filled, so nested calls fill several from left to right. Text
    // without a marker comes back unchanged.
    const qsizetype at = text.indexOf(QStringLiteral("%d"));
    if (at >= 0)
        text.replace(at, 2, QString::number(number));
    return text;
}

} // namespace

CDlgPicConf::CDlgPicConf(QWidget* parent)
    : CDlgWizard(LoadUiText(kTextTitle), parent, 0)
{
    SetFixedSize(kWidth, kHeight);
    m_label = new CCtrlLabel(this);
    m_label->SetDlgCtrlID(kIdLabel);
    m_label->SetBkColor(Qt::white);
    m_label->SetFont(GetFontMgr().GetFont(3, 8, true, false));
    m_pathBox = new CCtrlEdit(this);
    m_pathBox->SetDlgCtrlID(kIdPathBox);
    m_pathBox->setReadOnly(true);
    m_pathBox->setFrame(false);
    m_pathBox->setFont(GetFontMgr().GetFont(3, 8, false, false));

    auto main = std::make_unique<CDlgPicConfPage>();
    m_main = main.get();
    m_main->SetPathBox(m_pathBox);
    m_main->CreateSubPages();
    AddPage(std::move(main));
    auto crop = std::make_unique<CDlgPicConfCrop>();
    // The crop page works on the main page's preview, so the main page has to be built first.
    crop->SetPreview(m_main->GetPreview());
    AddPage(std::move(crop));
}

CDlgPicConf::~CDlgPicConf()
{
    // m_main is a plain pointer to a page handed over to AddPage; this body runs before the base
    // class is torn down.
    m_main->DeleteSubPages();
}

void CDlgPicConf::SetSlide(CSlide* slide)
{
    for (int i = 0; i < GetPageCount(); ++i)
        if (auto* page = dynamic_cast<CDlgPicConfPageBase*>(GetPage(i)))
            page->SetSlide(slide);
    // A null slide still reaches the pages, but the strip keeps its last text.
    if (slide)
        OnPageSlide(slide, m_main);
}

QString CDlgPicConf::PositionText(const CSlide& slide)
{
    int count = 0;
    const int index = slide.GetIndexInContainer(&count);
    // The index counts from zero: index 2 of 7 fills "%d" twice, with 3 and then 7.
    return ReplaceNumber(ReplaceNumber(LoadUiText(kTextPosition, UiTextColon), index + 1), count);
}

void CDlgPicConf::OnPageSlide(CSlide* slide, CDlgPicConfPageBase* sender)
{
    if (!slide)
        return;
    m_label->SetText(PositionText(*slide));
    m_pathBox->SetWindowText(slide->GetFilePath());
    m_pathBox->setCursorPosition(0);
    for (int i = 0; i < GetPageCount(); ++i) {
        auto* page = dynamic_cast<CDlgPicConfPageBase*>(GetPage(i));
        // Skipping the sender and pages already on this slide avoids loading them again.
        if (page && page != sender && page->GetSlide() != slide)
            page->SetSlide(slide);
    }
    // The label's width follows its text, so the path box has to move too.
    LayoutBottom();
}

void CDlgPicConf::OnCommand(int id)
{
    if (id != kIdCancel) {
        CDlgWizard::OnCommand(id);
        return;
    }
    // Close: the pages commit what they still hold; nothing is undone.
    for (int i = 0; i < GetPageCount(); ++i)
        if (CDlgWizardPage* page = GetPage(i))
            page->ControlsToData();
    done(kResultClosed);
}

void CDlgPicConf::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A field heard it first and committed: the sheet stays on the slide. Only a wizard
        // button that has the focus is pressed by it.
        for (int id : {kIdBack, kIdNext, kIdFinish, kIdCancel})
            if (CCtrlBtnMac* button = GetButton(id); button && button == focusWidget() && button->isEnabled())
                button->click();
        event->accept();
        return;
    case Qt::Key_Escape:
        DiscardPendingEdit();
        break;
    default:
        break;
    }
    CDlgWizard::keyPressEvent(event);
}

void CDlgPicConf::DiscardPendingEdit()
{
    QWidget* field = focusWidget();
    if (!field || !isAncestorOf(field))
        return;
    // An editable combo box commits its edit field's text as its own.
    auto* combo = qobject_cast<QComboBox*>(field);
    QLineEdit* edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(field);
    if (!edit)
        return;
    if (!combo)
        combo = qobject_cast<QComboBox*>(edit->parentWidget());
    // Losing focus makes a line edit emit editingFinished, which would commit the text. The
    // blockers keep edit and combo silent until this method returns.
    const QSignalBlocker quietEdit(edit);
    std::optional<QSignalBlocker> quietCombo;
    if (combo)
        quietCombo.emplace(combo);
    field->clearFocus();
}

void CDlgPicConf::resizeEvent(QResizeEvent* event)
{
    CDlgWizard::resizeEvent(event);
    LayoutBottom();
}

void CDlgPicConf::LayoutBottom()
{
    const int top = height() - 30;
    const int textWidth = QFontMetrics(GetFontMgr().GetFont(3, 8, true, false)).horizontalAdvance(m_label->GetText());
    m_label->setGeometry(20, top, textWidth + 4, 22);
    // QRect::right() is the last pixel inside, hence the + 1. A text 100 wide gives a label from
    // 20 to 123 and a path box starting at 134.
    const int left = m_label->geometry().right() + 1 + 10;
    CCtrlBtnMac* back = GetButton(kIdBack);
    const int right = back ? back->geometry().left() - 10 : width() - 20;
    m_pathBox->setGeometry(left, top, std::max(right - left, 20), 22);
}
