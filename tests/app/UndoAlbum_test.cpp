// Undo and redo in the running main window keep the person in the album they were in: an
// edit made in an album chosen after the last change, an edit in a second group, an album
// deleted and brought back. The slide list, the overview's selection and the current album
// agree afterwards.
#include "AppTestSupport.h"
#include "app/PanelMain.h"
#include "app/PanelMainList.h"
#include "app/PanelMainThumb.h"
#include "app/PanelMgr.h"
#include "app/PanelOvervw.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/Slide.h"
#include "dialogs/DlgPicConf.h"
#include "dialogs/DlgPicConfPage.h"
#include "dialogs/DlgPicConfTrn.h"
#include "tests/core/ModelTestSupport.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "util/AppContext.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

constexpr int kCmdSlideSettings = 32855;

class UndoAlbum : public apptest::ProgramTest {
protected:
    void SetUp() override
    {
        InstallWindows();
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        panels = app->GetMainView()->GetPanelMgr();
        tree = panels->GetOverview()->Tree();
        ASSERT_TRUE(tree->isVisible());
        picture = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(modeltest::WritePicture(picture, 64, 48));
    }

    CProject& Project() { return app->GetDocument()->GetProject(); }
    // "group/album"; empty for none.
    static QString Name(const CAlbum* album)
    {
        return album ? album->GetGroup()->GetName() + QLatin1Char('/') + album->GetName() : QString();
    }
    CAlbum* Find(const QString& name)
    {
        for (int i = 0; i < Project().GetAlbumCount(); ++i)
            if (Name(Project().GetAlbum(i)) == name)
                return Project().GetAlbum(i);
        return nullptr;
    }
    QString Names()
    {
        QStringList names;
        for (int i = 0; i < Project().GetAlbumCount(); ++i)
            names << Name(Project().GetAlbum(i));
        return names.join(QStringLiteral(", "));
    }
    // The album chosen in the overview with the mouse.
    void Click(const QString& name)
    {
        CAlbum* album = Find(name);
        ASSERT_NE(album, nullptr) << name.toStdString() << " not in " << Names().toStdString();
        QTreeWidgetItem* item = tree->ItemOf(album);
        ASSERT_NE(item, nullptr);
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        QApplication::processEvents();
        ASSERT_EQ(Name(GetCurrentAlbum()), name);
    }
    // A picture dropped on the slide list of the current album.
    void AddSlide() { panels->GetMainPanel()->GetThumbView()->DropFiles({picture}); }
    // The first slide of the current album mirrored in the slide settings, closed with its
    // button.
    void Mirror()
    {
        CPanelMainThumb* thumbs = panels->GetMainPanel()->GetThumbView();
        thumbs->setFocus();
        thumbs->SetItemState(-1, 0, CListCtrl::StateSelected);
        thumbs->SetItemState(0, CListCtrl::StateSelected, CListCtrl::StateSelected);
        bool seen = false;
        dlgtest::ModalAnswer<CDlgPicConf> answer([&](CDlgPicConf& sheet) {
            seen = true;
            CDlgPicConfPage& main = *sheet.GetMainPage();
            const auto& pages = main.GetSubPages();
            for (int i = 0; i < static_cast<int>(pages.size()); ++i)
                if (auto* transform = dynamic_cast<CDlgPicConfPage_Trn*>(pages[std::size_t(i)])) {
                    main.GetTabPanel()->SetActivePage(i);
                    main.OnTabChanged(false);
                    QTest::mouseClick(transform->MirrorH(), Qt::LeftButton);
                }
            sheet.GetButton(CDlgWizard::kIdCancel)->click();
        });
        Choose(kCmdSlideSettings);
        ASSERT_TRUE(seen);
    }
    void Key(int key)
    {
        QApplication::setActiveWindow(frame);
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : frame, Qt::Key(key), Qt::ControlModifier);
        QApplication::processEvents();
    }
    bool Mirrored(const QString& name)
    {
        const CAlbum* album = Find(name);
        const CSlide* slide = album ? album->GetSlide(0) : nullptr;
        const CAlbumItem* item = slide ? slide->GetMainItem() : nullptr;
        return item && (item->m_flipH || item->m_flipV);
    }
    // The current album, the slide list's album and the overview's selection.
    struct Shown {
        QString current, list, selected;
        bool operator==(const Shown&) const = default;
        friend void PrintTo(const Shown& s, std::ostream* out)
        {
            *out << s.current.toStdString() << " | list " << s.list.toStdString() << " | tree "
                 << s.selected.toStdString();
        }
    };
    Shown Now()
    {
        const QList<QTreeWidgetItem*> selected = tree->selectedItems();
        return {Name(GetCurrentAlbum()), Name(panels->GetMainPanel()->GetCurrentList()->GetAlbum()),
                selected.size() == 1 ? Name(tree->AlbumOf(selected[0])) : QStringLiteral("(%1 selected)").arg(selected.size())};
    }

    QTemporaryDir dir;
    QString picture;
    CPanelMgr* panels = nullptr;
    CPanelOvervwTree* tree = nullptr;
};

} // namespace

TEST_F(UndoAlbum, UndoAndRedoStayInTheAlbumThePersonIsIn)
{
    struct Step {
        int key;              // Ctrl+ this
        const char* album;    // the album shown afterwards
        const char* mirrored; // an album whose first slide is then mirrored (or empty)
        bool mirror = true;   // whether it is
    };
    struct Case {
        const char* name;
        // Builds the project and ends with the edit to undo.
        std::function<void()> build;
        std::vector<Step> steps;
    } cases[] = {
        {"a slide mirrored in an album chosen after the last change",
         [&] {
             AddSlide();
             ASSERT_TRUE(tree->NewAlbum());
             AddSlide();
             // The tree shows Album 2 before Album 1.
             ASSERT_TRUE(tree->MoveSelected(-1));
             ASSERT_EQ(Name(Project().GetAlbum(0)), "Group 1/Album 2");
             Click("Group 1/Album 1");
             Mirror();
         },
         {{Qt::Key_Z, "Group 1/Album 1", "Group 1/Album 1", false},
          {Qt::Key_Y, "Group 1/Album 1", "Group 1/Album 1", true},
          {Qt::Key_Z, "Group 1/Album 1", "Group 1/Album 1", false}}},
        {"a slide mirrored in a second group",
         [&] {
             ASSERT_TRUE(tree->NewGroup());
             QApplication::processEvents();
             AddSlide();
             Click("Group 1/Album 1");
             AddSlide();
             Click("Group 2/Album 1");
             Mirror();
         },
         {{Qt::Key_Z, "Group 2/Album 1", "Group 2/Album 1", false},
          {Qt::Key_Y, "Group 2/Album 1", "Group 2/Album 1", true}}},
        {"an album deleted and brought back",
         [&] {
             ASSERT_TRUE(tree->NewAlbum());
             ASSERT_TRUE(tree->NewAlbum());
             Click("Group 1/Album 1");
             AddSlide();
             Click("Group 1/Album 3");
             QTest::keyClick(tree, Qt::Key_Delete);
             QApplication::processEvents();
             ASSERT_EQ(Find("Group 1/Album 3"), nullptr);
             ASSERT_EQ(Name(GetCurrentAlbum()), "Group 1/Album 2");
         },
         {{Qt::Key_Z, "Group 1/Album 2", ""},
          {Qt::Key_Y, "Group 1/Album 2", ""},
          {Qt::Key_Z, "Group 1/Album 2", ""},
          // Chosen again, then taken away once more: the album shown when that state was made.
          {0, "Group 1/Album 3", ""},
          {Qt::Key_Y, "Group 1/Album 2", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->GetDocument()->SetModifiedFlag(false);
        ASSERT_TRUE(app->OnFileNew());
        QApplication::processEvents();
        ASSERT_NO_FATAL_FAILURE(c.build());
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.key == Qt::Key_Z ? "undo" : step.key == Qt::Key_Y ? "redo" : step.album);
            if (step.key)
                ASSERT_NO_FATAL_FAILURE(Key(step.key));
            else
                ASSERT_NO_FATAL_FAILURE(Click(step.album));
            const QString album = QString::fromLatin1(step.album);
            EXPECT_EQ(Now(), (Shown{album, album, album}));
            if (*step.mirrored) {
                EXPECT_EQ(Mirrored(step.mirrored), step.mirror);
            }
        }
    }
}
