// Saving over a project file that another program changed since the document read or last
// saved it: the document asks first (overwrite, save under another name, or not save), and
// nothing asks when the file is as the document left it or is gone.
#include "FakeDialogs.h"

#include "core/Album.h"
#include "core/MainDoc.h"
#include "core/Project.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace {

class AnsweringPrompts : public IDocumentPrompts {
public:
    QStringList overwriteQuestions;
    OverwriteAnswer answer = overwriteCancel;
    QString savePath;

    void ReportError(const QString&) override {}
    SaveAnswer AskSaveChanges(const QString&) override { return saveYes; }
    QString ChooseSavePath(const QString&) override { return savePath; }
    OverwriteAnswer AskOverwriteChanged(const QString& text) override
    {
        overwriteQuestions << text;
        return answer;
    }
};

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The name of the first album of the project in the file.
QString FirstAlbumOf(const QString& path)
{
    CMainDoc reader(false);
    return reader.OnOpenDocument(path) ? reader.GetProject().GetAlbum(0)->GetName() : QStringLiteral("(unreadable)");
}

void Rename(CMainDoc& document, const QString& name)
{
    CAlbum* album = document.GetProject().GetAlbum(0);
    album->SetName(name);
    album->NotifyChanged();
}

// Saves a project whose first album has the name, as another program would.
bool SaveAsOther(const QString& path, const QString& albumName)
{
    CMainDoc other(false);
    if (!other.OnOpenDocument(path))
        return false;
    Rename(other, albumName);
    return other.OnSaveDocument(path);
}

bool SetModified(const QString& path, const timespec& when)
{
    const timespec times[2] = {when, when};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

timespec ModifiedOf(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mtim;
}

class ChangedOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A name a person may give: a leading dash, quotes, a backslash and a line break.
        path = dir.filePath(QStringLiteral("-our \"show\"\\\n.ovt"));
        CMainDoc first(false);
        ASSERT_TRUE(first.OnNewDocument());
        Rename(first, QStringLiteral("first"));
        ASSERT_TRUE(first.OnSaveDocument(path));
        doc.SetPrompts(&prompts);
        ASSERT_TRUE(doc.OnOpenDocument(path));
        doc.SetPathName(path);
    }
    // Our change, made after the other program's.
    void ChangeOurs() { Rename(doc, QStringLiteral("ours!")); }

    QTemporaryDir dir;
    ScopedFakeDialogs dialogs;
    AnsweringPrompts prompts;
    CMainDoc doc{false};
    QString path;
};

// Whatever another program did to the file, the save asks; Cancel leaves its file.
TEST_F(ChangedOnDisk, EveryKindOfChangeIsAskedAbout)
{
    const struct Case {
        const char* label;
        std::function<bool(const QString&)> change;
    } cases[] = {
        {"saved with another size", [](const QString& p) { return SaveAsOther(p, QStringLiteral("theirs, longer")); }},
        {"saved at the same size, its time put back",
         [](const QString& p) {
             const timespec before = ModifiedOf(p);
             const qint64 size = QFileInfo(p).size();
             return SaveAsOther(p, QStringLiteral("THEIR")) && QFileInfo(p).size() == size && SetModified(p, before);
         }},
        {"only touched", [](const QString& p) { return SetModified(p, timespec{1709294400, 123456789}); }},
    };
    for (const Case& c : cases) {
        SetUp();
        ASSERT_TRUE(c.change(path)) << c.label;
        const QByteArray theirs = ReadAll(path);
        ChangeOurs();
        prompts.overwriteQuestions.clear();
        prompts.answer = IDocumentPrompts::overwriteCancel;
        EXPECT_FALSE(doc.DoSave(path)) << c.label;
        ASSERT_EQ(prompts.overwriteQuestions.size(), 1) << c.label;
        EXPECT_TRUE(prompts.overwriteQuestions[0].contains(QFileInfo(path).fileName())) << c.label;
        EXPECT_EQ(ReadAll(path), theirs) << c.label;
        EXPECT_TRUE(doc.IsModified()) << c.label;
        // Closing asks to save, then about the other program's change again.
        EXPECT_FALSE(doc.SaveModified()) << c.label;
        EXPECT_EQ(prompts.overwriteQuestions.size(), 2) << c.label;
        EXPECT_EQ(ReadAll(path), theirs) << c.label;
    }
}

TEST_F(ChangedOnDisk, TheAnswersOverwriteSaveElsewhereOrKeepTheirFile)
{
    const struct Case {
        const char* label;
        IDocumentPrompts::OverwriteAnswer answer;
        const char* savePath; // the name chosen for Save As, null: the choice cancelled
        bool saved;
        const char* onDisk;    // the first album of the file afterwards
        const char* elsewhere; // of the other file, null: none
    } cases[] = {
        {"overwrite", IDocumentPrompts::overwriteYes, nullptr, true, "ours!", nullptr},
        {"cancel", IDocumentPrompts::overwriteCancel, nullptr, false, "theirs", nullptr},
        {"save as", IDocumentPrompts::overwriteSaveAs, "copy.ovt", true, "theirs", "ours!"},
        {"save as, then no name", IDocumentPrompts::overwriteSaveAs, nullptr, false, "theirs", nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        QFile::remove(dir.filePath(QStringLiteral("copy.ovt")));
        ASSERT_TRUE(SaveAsOther(path, QStringLiteral("theirs"))) << c.label;
        ChangeOurs();
        prompts.answer = c.answer;
        prompts.savePath = c.savePath ? dir.filePath(QString::fromLatin1(c.savePath)) : QString();
        EXPECT_EQ(doc.DoSave(path), c.saved) << c.label;
        EXPECT_EQ(FirstAlbumOf(path), QString::fromLatin1(c.onDisk)) << c.label;
        if (c.elsewhere) {
            EXPECT_EQ(FirstAlbumOf(prompts.savePath), QString::fromLatin1(c.elsewhere)) << c.label;
            EXPECT_EQ(doc.GetPathName(), prompts.savePath) << c.label;
        } else {
            EXPECT_EQ(doc.GetPathName(), path) << c.label;
            EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("copy.ovt")))) << c.label;
        }
        EXPECT_EQ(doc.IsModified(), !c.saved) << c.label;
    }
}

TEST_F(ChangedOnDisk, NothingIsAskedWhenTheFileIsAsLeftOrGone)
{
    // Saved twice in a row: the second save sees the file as the first left it.
    ChangeOurs();
    EXPECT_TRUE(doc.DoSave(path));
    Rename(doc, QStringLiteral("again"));
    EXPECT_TRUE(doc.DoSave(path));
    EXPECT_TRUE(prompts.overwriteQuestions.isEmpty());
    EXPECT_EQ(FirstAlbumOf(path), QStringLiteral("again"));

    // Gone meanwhile: nothing to lose.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(doc.DoSave(path));
    EXPECT_TRUE(prompts.overwriteQuestions.isEmpty());

    // Another file chosen with Save As: the file dialog asked about that one.
    const QString other = dir.filePath(QStringLiteral("other.ovt"));
    ASSERT_TRUE(SaveAsOther(path, QStringLiteral("theirs")));
    ASSERT_TRUE(QFile::copy(path, other));
    EXPECT_TRUE(doc.DoSave(other));
    EXPECT_TRUE(prompts.overwriteQuestions.isEmpty());

    // A new project has no file behind it.
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_TRUE(doc.DoSave(path));
    EXPECT_TRUE(prompts.overwriteQuestions.isEmpty());
}

TEST_F(ChangedOnDisk, WithoutPromptsTheChangedFileIsNotOverwritten)
{
    ASSERT_TRUE(SaveAsOther(path, QStringLiteral("theirs")));
    doc.SetPrompts(nullptr);
    ChangeOurs();
    EXPECT_FALSE(doc.DoSave(path));
    EXPECT_EQ(FirstAlbumOf(path), QStringLiteral("theirs"));
}

} // namespace
