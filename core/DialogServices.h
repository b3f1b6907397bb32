#pragma once
// What the project reader, the document and the album import need of the dialogs: the
// question box that remembers questions not to ask again, the selection list, the
// missing-media search and the video choice's result. The dialogs layer registers its
// implementation at start-up; tests register fakes.
#include <QMap>
#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

class CReplaceMap;
class QWidget;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdNo = 2;
inline constexpr int kIdYes = 6;

// A list of items the user chooses from: one (single choice) or any number. The dialog
// updates the chosen flags when it ends with OK and leaves them otherwise.
class CSelectSetBase {
public:
    struct Item {
        QString text;
        void* data = nullptr;
        bool chosen = false;
    };
    // A position in the chosen items: 0 is none.
    using Position = std::size_t;

    CSelectSetBase(QString title, QString prompt, QWidget* parent, bool singleChoice);
    virtual ~CSelectSetBase() = default;

    void AddItem(const QString& text, void* data, bool chosen);
    // Runs the dialog; kIdOk when the chosen flags hold the user's choice.
    virtual int DoModal() = 0;

    Position GetFirstSelected() const;
    // The text and data of the item at the position; the position moves to the next
    // chosen item, or to 0 after the last.
    void GetNextSelected(Position& position, QString* text, void** data) const;

    const QString& Title() const { return m_title; }
    const QString& Prompt() const { return m_prompt; }
    QWidget* Parent() const { return m_parent; }
    bool IsSingleChoice() const { return m_singleChoice; }
    std::vector<Item>& Items() { return m_items; }
    const std::vector<Item>& Items() const { return m_items; }

private:
    Position NextChosen(std::size_t from) const;

    QString m_title;
    QString m_prompt;
    QWidget* m_parent;
    bool m_singleChoice;
    std::vector<Item> m_items;
};

// The video choice dialog's result.
class IVideoSelectResult {
public:
    virtual ~IVideoSelectResult() = default;
    // The chosen file name; empty until a choice was made.
    virtual QString GetSelectedFile() const = 0;
};

class IDialogServices {
public:
    virtual ~IDialogServices() = default;
    // Shows the question with its "do not ask again" box (a tick given with Yes, or with a
    // notice however it closes, writes 0 to the key, when one is given); kIdYes for Yes,
    // kIdNo for No or closing.
    virtual int ShowQuestion(const QString& key, const QString& text, const QString& checkText,
                             const QString& title, bool twoButtons, QWidget* parent) = 0;
    // The selection list; null when none can be offered.
    virtual std::unique_ptr<CSelectSetBase> CreateSelectSet(const QString& title, const QString& prompt,
                                                            QWidget* parent, bool singleChoice) = 0;
    // The missing-media search over the document's replacement map; on kIdOk its values hold
    // the replacements found (empty where none).
    virtual int RunMissingSearch(CReplaceMap& missing, QWidget* parent) = 0;
};

// Installs the dialogs (replacing earlier ones; null removes them).
void SetDialogServices(std::unique_ptr<IDialogServices> services);
IDialogServices* GetDialogServices();

// The question box's rule, for every road that shows it: a question whose key's setting reads
// 0 is not asked again (the consent stands); an empty check-box text is the default one.
bool IsQuestionSilenced(const QString& key);
QString QuestionCheckText(const QString& checkText);

// The question box: 1 at once when a key is given whose setting reads 0; else the
// question with the default check-box text and title where none are given. Without
// registered dialogs the answer is Yes.
int AskYesNo(const QString& key, const QString& text, const QString& checkText = QString(),
             const QString& title = QString(), bool twoButtons = true, QWidget* parent = nullptr);
