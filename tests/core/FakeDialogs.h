#pragma once
// Scripted stand-ins for the dialogs, for tests of the project file reader.
#include "core/DialogServices.h"
#include "core/ProjPath.h"

#include <QStringList>

#include <functional>

// Records every question and answers with a preset result.
class FakeDialogServices : public IDialogServices {
public:
    struct Question {
        QString key, text, checkText, title;
        bool twoButtons = false;
    };

    int answer = kIdYes;
    std::vector<Question> questions;
    // Fills the missing-media map; the result is returned from the search.
    std::function<int(QMap<QString, QString>&)> missingSearch = [](QMap<QString, QString>&) { return kIdCancel; };
    // Chooses in a selection list; the result is returned from DoModal.
    std::function<int(CSelectSetBase&)> selectSet = [](CSelectSetBase&) { return kIdCancel; };

    int ShowQuestion(const QString& key, const QString& text, const QString& checkText, const QString& title,
                     bool twoButtons, QWidget*) override
    {
        questions.push_back(Question{key, text, checkText, title, twoButtons});
        return answer;
    }

    std::unique_ptr<CSelectSetBase> CreateSelectSet(const QString& title, const QString& prompt, QWidget* parent,
                                                    bool singleChoice) override
    {
        return std::make_unique<List>(title, prompt, parent, singleChoice, selectSet);
    }

    int RunMissingSearch(CReplaceMap& missing, QWidget*) override { return missingSearch(missing.Map()); }

private:
    class List : public CSelectSetBase {
    public:
        List(const QString& title, const QString& prompt, QWidget* parent, bool single,
             std::function<int(CSelectSetBase&)> run)
            : CSelectSetBase(title, prompt, parent, single), m_run(std::move(run))
        {
        }
        int DoModal() override { return m_run(*this); }

    private:
        std::function<int(CSelectSetBase&)> m_run;
    };
};

// Installs a fake for the lifetime of a test and removes it afterwards.
class ScopedFakeDialogs {
public:
    ScopedFakeDialogs()
    {
        auto fake = std::make_unique<FakeDialogServices>();
        m_fake = fake.get();
        SetDialogServices(std::move(fake));
    }
    ~ScopedFakeDialogs() { SetDialogServices(nullptr); }
    FakeDialogServices& operator*() const { return *m_fake; }
    FakeDialogServices* operator->() const { return m_fake; }

private:
    FakeDialogServices* m_fake;
};
