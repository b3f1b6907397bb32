/*
 * Gives the project layer its question box and the selection logic of list dialogs, with the
 * dialogs themselves behind one installed implementation. AskYesNo checks the key's setting first,
 * then asks the implementation, and falls back to Yes when there is none. A selection list is
 * filled first, run by a derived class, then walked with GetFirstSelected and GetNextSelected.
 */
#include "core/DialogServices.h"

#include "util/Settings.h"
#include "util/UiText.h"

namespace {

constexpr unsigned kDefaultTitleText = 10180;
constexpr unsigned kDefaultCheckText = 10333;

std::unique_ptr<IDialogServices>& Services()
{
    static std::unique_ptr<IDialogServices> services;
    return services;
}

} // namespace

CSelectSetBase::CSelectSetBase(QString title, QString prompt, QWidget* parent, bool singleChoice)
    : m_title(std::move(title))
    , m_prompt(std::move(prompt))
    , m_parent(parent)
    , m_singleChoice(singleChoice)
{
}

void CSelectSetBase::AddItem(const QString& text, void* data, bool chosen)
{
    m_items.push_back(Item{text, data, chosen});
}

// A position is the item's index plus one, which frees 0 to mean none. With items 1 and 3 of four
// chosen, from 0 gives 2, from 2 gives 4 and from 4 gives 0.
CSelectSetBase::Position CSelectSetBase::NextChosen(std::size_t from) const
{
    for (std::size_t i = from; i < m_items.size(); ++i) {
        if (m_items[i].chosen)
            return i + 1;
    }
    return 0;
}

CSelectSetBase::Position CSelectSetBase::GetFirstSelected() const
{
    return NextChosen(0);
}

void CSelectSetBase::GetNextSelected(Position& position, QString* text, void** data) const
{
    if (position == 0 || position > m_items.size()) {
        position = 0;
        return;
    }
    const Item& item = m_items[position - 1];
    if (text)
        *text = item.text;
    if (data)
        *data = item.data;
    position = NextChosen(position);
}

void SetDialogServices(std::unique_ptr<IDialogServices> services)
{
    Services() = std::move(services);
}

IDialogServices* GetDialogServices()
{
    return Services().get();
}

bool IsQuestionSilenced(const QString& key)
{
    // A missing setting reads as 1, so a new question is asked.
    return !key.isEmpty() && GetSettingInt(key, 1) == 0;
}

QString QuestionCheckText(const QString& checkText)
{
    return checkText.isEmpty() ? LoadUiText(kDefaultCheckText) : checkText;
}

int AskYesNo(const QString& key, const QString& text, const QString& checkText, const QString& title,
             bool twoButtons, QWidget* parent)
{
    // The silenced answer is 1, not kIdYes, so callers test against kIdNo.
    if (IsQuestionSilenced(key))
        return 1;
    IDialogServices* services = GetDialogServices();
    if (!services)
        return kIdYes;
    return services->ShowQuestion(key, text, QuestionCheckText(checkText),
                                  title.isEmpty() ? LoadUiText(kDefaultTitleText) : title, twoButtons, parent);
}
