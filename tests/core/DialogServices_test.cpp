/*
 * Checks AskYesNo and the selection list against fake dialogs, which record each question and
 * return a preset answer. AskYesNo also consults a stored setting under the question's key, so the
 * tests share that setting and it is deleted after each of them.
 */
#include "core/DialogServices.h"

#include "tests/core/FakeDialogs.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("WarnTestQuestion");

class DialogServicesTest : public ::testing::Test {
protected:
    // A stored value would answer the question in a later test or run without asking.
    void TearDown() override { DeleteProfileValue(QStringLiteral("Settings"), kKey); }
};

TEST_F(DialogServicesTest, QuestionDefaultsAndRememberedAnswer)
{
    ScopedFakeDialogs dialogs;
    dialogs->answer = kIdNo;
    EXPECT_EQ(AskYesNo(kKey, QStringLiteral("Go on?")), kIdNo);
    ASSERT_EQ(dialogs->questions.size(), 1u);
    // The call gave neither a check text nor a title, so both come from the default texts.
    EXPECT_EQ(dialogs->questions[0].checkText, LoadUiText(10333));
    EXPECT_EQ(dialogs->questions[0].title, LoadUiText(10180));
    EXPECT_FALSE(dialogs->questions[0].checkText.isEmpty());

    EXPECT_EQ(AskYesNo(QString(), QStringLiteral("Go on?"), QStringLiteral("check"), QStringLiteral("title"), false),
              kIdNo);
    ASSERT_EQ(dialogs->questions.size(), 2u);
    EXPECT_EQ(dialogs->questions[1].checkText, QStringLiteral("check"));
    EXPECT_EQ(dialogs->questions[1].title, QStringLiteral("title"));
    EXPECT_FALSE(dialogs->questions[1].twoButtons);

    // A stored 0 answers the question with 1 and no dialog appears, so the number of recorded
    // questions stays at 2.
    ASSERT_TRUE(WriteSettingInt(kKey, 0));
    EXPECT_EQ(AskYesNo(kKey, QStringLiteral("Go on?")), 1);
    EXPECT_EQ(dialogs->questions.size(), 2u);
}

TEST_F(DialogServicesTest, WithoutDialogsTheAnswerIsYes)
{
    SetDialogServices(nullptr);
    EXPECT_EQ(AskYesNo(kKey, QStringLiteral("Go on?")), kIdYes);
}

TEST_F(DialogServicesTest, SelectionWalksTheChosenItems)
{
    ScopedFakeDialogs dialogs;
    int a = 0, b = 0, c = 0;
    // Plays the user: ticks everything but b, the reverse of the flags given to AddItem below.
    dialogs->selectSet = [](CSelectSetBase& list) {
        for (auto& item : list.Items())
            item.chosen = item.text != QStringLiteral("b");
        return kIdOk;
    };
    auto list = dialogs->CreateSelectSet(QStringLiteral("t"), QStringLiteral("p"), nullptr, false);
    list->AddItem(QStringLiteral("a"), &a, false);
    list->AddItem(QStringLiteral("b"), &b, true);
    list->AddItem(QStringLiteral("c"), &c, false);
    ASSERT_EQ(list->DoModal(), kIdOk);

    std::vector<void*> walked;
    // GetNextSelected returns the item at pos and moves pos to the next chosen one; 0 ends the
    // walk, so b is passed over.
    for (CSelectSetBase::Position pos = list->GetFirstSelected(); pos;) {
        void* data = nullptr;
        QString text;
        list->GetNextSelected(pos, &text, &data);
        walked.push_back(data);
    }
    EXPECT_EQ(walked, (std::vector<void*>{&a, &c}));

    for (auto& item : list->Items())
        item.chosen = false;
    EXPECT_EQ(list->GetFirstSelected(), 0u);
}

} // namespace
