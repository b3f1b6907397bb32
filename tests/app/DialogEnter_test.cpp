// The Enter key of the program's dialogs, whose buttons are its own: a Return that a field
// passes on presses the dialog's default button (or the push button that has the focus); a
// multi-line field and an open drop-down list keep it.
#include "app/PanelMenuObj.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlTabPanel.h"
#include "controls/CtrlEditMasked.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlEditTime.h"
#include "controls/OwnerDrawButton.h"
#include "core/EffectConf.h"
#include "core/DialogServices.h"
#include "core/MusicFile.h"
#include "core/ProjPath.h"
#include "dialogs/CodecChooserDlg.h"
#include "dialogs/ColorConvert.h"
#include "dialogs/DlgAbout.h"
#include "dialogs/DlgAudioTrim.h"
#include "dialogs/DlgColorPicker.h"
#include "dialogs/DlgEffCustom.h"
#include "dialogs/DlgMissSearch.h"
#include "dialogs/DlgPref.h"
#include "dialogs/DlgPrefBurn.h"
#include "dialogs/DlgPrefGen.h"
#include "dialogs/DlgRndCustom.h"
#include "dialogs/DlgSelectSet.h"
#include "dialogs/DlgStartupTip.h"
#include "dialogs/DlgTMpgEnc.h"
#include "dialogs/DlgVideoSelect.h"
#include "editors/CtrlPanZoom.h"
#include "editors/CtrlTxtEdit.h"
#include "output/Mcl.h"
#include "platform/SettingsStore.h"
#include "tests/controls/QStringPrint.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/media/AudioTestSources.h"
#include "tests/support/TestSupport.h"
#include "util/Settings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// The result of a dialog that the key left open (the test closes it).
constexpr int kStillOpen = 77;

using Answer = std::function<void(QDialog&)>;
// Both halves are plain values, so dialogs of different kinds can be checked by the same loop. A
// dialog that leaves nothing worth checking, such as the About box, gives an empty value.
struct Outcome {
    int result = 0;
    QString value; // what the dialog left behind
};
// Runs a fresh dialog modally; the answer acts on it once it shows.
using RunDialog = std::function<Outcome(const Answer&)>;

// Shared by the dialogs that the test builds itself. The way to run one is a parameter because
// some go through exec() and others through their own DoModal(), whose result codes the caller
// then translates.
template <class Dialog, class Exec>
int Modal(Dialog& dialog, const Answer& answer, Exec exec)
{
    // Must exist before exec is called: that call blocks in the dialog's own event loop until the
    // dialog closes, so nothing after it could act on the open dialog.
    dlgtest::ModalAnswer<QDialog> answering(answer);
    return exec(dialog);
}

// A plain function that can be handed to Modal for any dialog run the Qt way.
int Exec(QDialog& dialog)
{
    return dialog.exec();
}

// Puts the field's text in place as typed.
void TypeInto(QLineEdit* field, const QString& text)
{
    // Real key events are used instead of setText, so the field sees the edit as a user's typing.
    // The old text is selected and deleted first, otherwise the new characters would be added to
    // it.
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// A user's key on a widget of the shown dialog; a dialog the key left open is closed.
Answer Press(std::function<QWidget*(QDialog&)> where, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The finder is moved into the returned function because that runs later, after Press has
    // returned. It is called only once the dialog shows, so it may also set focus or type a value
    // before the Return is sent.
    return [where = std::move(where), modifiers](QDialog& dialog) {
        QWidget* target = where(dialog);
        // EXPECT and not ASSERT: an ASSERT would return from here at once, and the dialog would
        // stay open with its modal loop still running.
        EXPECT_NE(target, nullptr);
        if (target)
            QTest::keyClick(target, Qt::Key_Return, modifiers);
        // A dialog that took the key is hidden by now and keeps its own result. One still showing
        // ends with 77, which cannot be mistaken for Accepted (1) or Rejected (0).
        if (dialog.isVisible())
            dialog.done(kStillOpen);
    };
}

// The dialogs store what they change in the settings file and in the process-wide CEffectConf, so
// both are cleared before and after each test. The run functions are members because some need the
// files made in SetUp; each builds a new dialog per call, but settings stored by one run are still
// there for the next run in the same test.
class DialogEnterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The result is ignored on purpose: with no settings file there is nothing to remove, and
        // the dialogs then start from their defaults.
        QFile::remove(platform::SettingsStore::ProfilePath());
        CEffectConf::Get().ClearExcluded();
        WriteTips();
        WriteWav();
    }
    void TearDown() override
    {
        // CEffectConf outlives the fixture, so an effect unchecked here would otherwise stay
        // excluded for later tests in the same process.
        CEffectConf::Get().ClearExcluded();
        QFile::remove(platform::SettingsStore::ProfilePath());
    }
    void WriteTips()
    {
        tips = dir.filePath(QStringLiteral("tips.txt"));
        QFile file(tips);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Two lines, because one press of Next is later expected to bring up the second tip.
        file.write("The first tip.\nThe second tip.\n");
    }
    void WriteWav()
    {
        wav = dir.filePath(QStringLiteral("song.wav"));
        std::vector<int> samples;
        // 8000 samples a second for 5 seconds makes 40000 samples, so the trim start of 2 seconds
        // used below lies well inside the clip. The peak of 10000 fits a 16-bit sample, whose
        // limit is 32767.
        for (int f = 0; f < 8000 * 5; ++f)
            samples.push_back(static_cast<int>(std::lround(10000.0 * std::sin(f * 0.05))));
        ASSERT_TRUE(audiotest::WriteWav(wav, 8000, 1, 16, samples));
    }
    static std::vector<mcl::CodecInfo> Codecs()
    {
        mcl::CodecList* list = mcl::MclCodecsVideoCreate(mcl::kFormatAvi, 320, 240, 24);
        // The vector gets its full size first, so that each &codecs[i] in the loop points at an
        // existing element to fill.
        std::vector<mcl::CodecInfo> codecs(static_cast<size_t>(mcl::MclCodecsGetCount(list)));
        for (size_t i = 0; i < codecs.size(); ++i)
            mcl::MclCodecsGetInfo(list, &codecs[i], static_cast<int>(i));
        mcl::MclCodecsFree(list);
        return codecs;
    }

    QTemporaryDir dir;
    QString tips;
    QString wav;

    // --- the dialogs, each run fresh ---
    const RunDialog preferences = [](const Answer& answer) {
        CDlgPref dialog;
        const int result = Modal(dialog, answer, Exec);
        // Read back from the settings, not from the dialog, so it shows what was really stored.
        // With nothing stored the fallback gives 90: typing 80 and accepting yields "80", while
        // closing without storing yields "90".
        return Outcome{result, QString::number(GetSettingInt(QStringLiteral("TVSafe"), 90))};
    };
    const RunDialog effectSettings = [](const Answer& answer) {
        // The dialog gets a pointer to these records and its choices are read back from them, so
        // the vector must outlive the dialog and must not be resized meanwhile. Bands runs from 2
        // to 5 and starts at 4, so a result of 2 proves a change.
        std::vector<CEffectSetting> records(2);
        records[0].SetNames("Edge", "edge");
        records[0].SetOptions({"Soft", "Hard"}, 1);
        records[1].SetNames("Bands", "bands");
        records[1].SetRange(2, 5, 4);
        CDlgEffCustom dialog;
        dialog.SetSettings(records.data(), int(records.size()));
        const int result = Modal(dialog, answer, [](CDlgEffCustom& d) { return d.DoModal(); });
        // DoModal answers 1 for OK, and any other result is passed on as it is.
        return Outcome{result == 1 ? int(QDialog::Accepted) : result, QString::number(records[1].m_value)};
    };
    const RunDialog musicTrim = [this](const Answer& answer) {
        // Declared before the dialog, which is given its address, so that it is destroyed after
        // the dialog.
        CMusicFile music(wav);
        CDlgAudioTrim dialog;
        dialog.SetMusicFile(&music);
        const int result = Modal(dialog, answer, Exec);
        // No real trim starts at -1, so a start that was never filled in would show up in the
        // value. The end is not asked for, hence the null.
        double start = -1;
        dialog.GetTrim(&start, nullptr);
        return Outcome{result, QString::number(start)};
    };
    const RunDialog silenceThreshold = [](const Answer& answer) {
        // Written before every run, so the dialog starts at 5 percent and the 12 typed later is a
        // real change.
        WriteSettingFloat(QStringLiteral("AudioTrim"), 0.05f);
        CDlgAudioTrimSet dialog;
        const int result = Modal(dialog, answer, Exec);
        // The setting is a fraction held as a float, and 0.12 has no exact float form. Multiplying
        // by 100 and rounding turns it back into the whole percentage, 12.
        return Outcome{result, QString::number(std::lround(GetSettingFloat(QStringLiteral("AudioTrim"), 0) * 100))};
    };
    const RunDialog colourPicker = [](const Answer& answer) {
        CDlgColorPicker dialog(colorpick::MakeColorRef(10, 20, 30), nullptr);
        const int result = Modal(dialog, answer, Exec);
        const colorpick::ColorRef c = dialog.GetColor();
        return Outcome{result, QStringLiteral("%1,%2,%3").arg(colorpick::Red(c)).arg(colorpick::Green(c)).arg(colorpick::Blue(c))};
    };
    const RunDialog missingMedia = [](const Answer& answer) {
        CReplaceMap map;
        map.AddMissing(QStringLiteral("C:\\PICS\\A.JPG"));
        CDlgMissSearch dialog(map);
        const int result = Modal(dialog, answer, Exec);
        return Outcome{result, dialog.GetPathField()->GetWindowText()};
    };
    const RunDialog startupTips = [this](const Answer& answer) {
        CDlgStartupTip dialog(nullptr, tips);
        const int result = Modal(dialog, answer, Exec);
        // The fallback of 7 is neither of the values the cases expect, 0 and 1, so a setting that
        // was not written is noticed.
        return Outcome{result, QString::number(GetProfileInt(QStringLiteral("Tip"), QStringLiteral("StartUp"), 7))};
    };
    const RunDialog encoderTemplates = [](const Answer& answer) {
        CDlgTMpgEnc dialog;
        const int result = Modal(dialog, answer, Exec);
        // Tells a key written with an empty text from a key never written: the first gives an
        // empty value, which the case expects, the second gives "unset".
        return Outcome{result, GetSettingString(CDlgTMpgEnc::KindKey(0), QStringLiteral("unset"))};
    };
    const RunDialog selectionList = [](const Answer& answer) {
        CDlgSelectSet dialog(QStringLiteral("Albums"), QStringLiteral("Choose the album"), nullptr, true);
        for (int i = 1; i <= 3; ++i)
            dialog.AddItem(QStringLiteral("Album %1").arg(i), nullptr, false);
        const int result = Modal(dialog, answer, [](CDlgSelectSet& d) { return d.DoModal(); });
        QStringList chosen;
        // The loop has no step of its own: GetNextSelected moves pos on, and a null pos ends it.
        // Several selected names would come out joined by commas.
        for (CSelectSetBase::Position pos = dialog.GetFirstSelected(); pos;) {
            QString text;
            dialog.GetNextSelected(pos, &text, nullptr);
            chosen << text;
        }
        // Only kIdOk counts as accepted here; every other result is reported as Rejected.
        return Outcome{result == kIdOk ? int(QDialog::Accepted) : int(QDialog::Rejected),
                       chosen.join(QLatin1Char(','))};
    };
    const RunDialog randomTransitions = [](const Answer& answer) {
        CDlgRndCustom dialog(nullptr, QStringLiteral(QUILLARY_TEST_PICKER_DIR "/picker_set"));
        dialog.CreateAll();
        const int result = Modal(dialog, answer, [](CDlgRndCustom& d) { return d.DoModal(); });
        // The choice is looked up in the shared CEffectConf and not in the dialog, so "excluded"
        // shows that accepting the dialog carried the unchecked item over.
        return Outcome{result == kIdOk ? int(QDialog::Accepted) : int(QDialog::Rejected),
                       CEffectConf::Get().IsExcluded(QStringLiteral("Plain Cut")) ? QStringLiteral("excluded")
                                                                                  : QStringLiteral("used")};
    };
    const RunDialog videoChoice = [](const Answer& answer) {
        CDlgVideoSelect dialog;
        dialog.AddNames({QStringLiteral("a.mpg"), QStringLiteral("b.mpg")});
        const int result = Modal(dialog, answer, Exec);
        return Outcome{result, dialog.GetSelectedFile()};
    };
    const RunDialog about = [](const Answer& answer) {
        CDlgAbout dialog(false);
        return Outcome{Modal(dialog, answer, Exec), QString()};
    };
    const RunDialog codecChooser = [](const Answer& answer) {
        const std::vector<mcl::CodecInfo> codecs = Codecs();
        // at() throws if the codec list is empty, where plain indexing would read past its end.
        CCodecChooserDlg dialog(true, codecs, codecs.at(0).id, 0);
        const int result = Modal(dialog, answer, Exec);
        // The box takes thousands while the dialog reports single bits: 300 typed comes back as
        // 300000 and is divided down to 300 for the comparison.
        return Outcome{result, QString::number(dialog.ChosenBitRate() / 1000)};
    };
    const RunDialog hold = [](const Answer& answer) {
        CCtrlPanZoom editor(0x0401);
        // askHold makes and runs its dialog itself, so there is no dialog object to hand to Modal.
        // The answer is set up directly, again before the blocking call.
        dlgtest::ModalAnswer<QDialog> answering(answer);
        const std::optional<double> chosen = editor.askHold(0.0, 5.0);
        // An empty optional means that no hold was chosen, and it is reported as Rejected with an
        // empty value.
        return Outcome{chosen ? int(QDialog::Accepted) : int(QDialog::Rejected),
                       chosen ? QString::number(*chosen) : QString()};
    };
    const RunDialog menuButton = [](const Answer& answer) {
        CPanelMenuObjEdit dialog;
        const int result = Modal(dialog, answer, Exec);
        return Outcome{result, dialog.TextTab()->Editor()->Edit()->toPlainText()};
    };
};

// Casting to a reference throws std::bad_cast if the dialog is of another type, so a wrong case
// fails there instead of going on with a null pointer.
template <class T>
T& As(QDialog& dialog)
{
    return dynamic_cast<T&>(dialog);
}

} // namespace

// A Return typed in a field after a value commits the value and presses the default button;
// a Return the dialog itself gets presses it too.
TEST_F(DialogEnterTest, ReturnInAFieldOrOnTheDialogPressesTheDefaultButton)
{
    using Field = std::function<QWidget*(QDialog&)>;
    // run is a reference to a member of the fixture, so the table may be used only while the test
    // object lives, as it is here.
    const struct Case {
        const char* name;
        const RunDialog& run;
        Field type; // types a value into a field of the shown dialog; the field (null: none)
        QString typed;   // what the dialog leaves after the value and Return
        int pressed;     // the result of the default button
        int onDialog;    // the result of Return on the dialog
    } cases[] = {
        {"preferences", preferences,
         [](QDialog& d) {
             // The cast is not checked at run time, so page 0 has to stay the general page.
             QLineEdit* field = static_cast<CDlgPrefGen*>(As<CDlgPref>(d).GetPage(0))->GetTvSafeEdit();
             TypeInto(field, QStringLiteral("80"));
             return field;
         },
         QStringLiteral("80"), QDialog::Accepted, QDialog::Accepted},
        {"effect settings", effectSettings,
         [](QDialog& d) {
             // List 1 belongs to the second record, Bands. Its first entry stands for the low end
             // of the range, so index 0 gives 2.
             CCtrlComboBox* list = As<CDlgEffCustom>(d).List(1);
             list->setFocus();
             list->setCurrentIndex(0);
             return list;
         },
         QStringLiteral("2"), QDialog::Accepted, QDialog::Accepted},
        {"music trim", musicTrim,
         [](QDialog& d) {
             auto& trim = As<CDlgAudioTrim>(d);
             // This wait is why the two results of this case differ: here the waveform has loaded
             // before Return is pressed, while the run that sends Return to the dialog does not
             // wait and finds OK not ready.
             EXPECT_TRUE(testsupport::WaitFor([&] { return !trim.IsLoading(); }, 20000));
             trim.StartEdit().setFocus();
             trim.StartEdit().SetSeconds(2.0);
             return &trim.StartEdit();
         },
         QStringLiteral("2"), QDialog::Accepted, kStillOpen}, // OK waits for the waveform
        {"silence threshold", silenceThreshold,
         [](QDialog& d) {
             QLineEdit* field = &As<CDlgAudioTrimSet>(d).PercentEdit();
             TypeInto(field, QStringLiteral("12"));
             return field;
         },
         QStringLiteral("12"), QDialog::Accepted, QDialog::Accepted},
        {"colour picker", colourPicker,
         [](QDialog& d) {
             QLineEdit* field = As<CDlgColorPicker>(d).HexField();
             // Read as hex pairs, FF is 255, 80 is 128 and 00 is 0, which gives the expected
             // "255,128,0". The picker starts at 10,20,30, so all three parts change.
             TypeInto(field, QStringLiteral("FF8000"));
             return field;
         },
         QStringLiteral("255,128,0"), QDialog::Accepted, QDialog::Accepted},
        {"missing media", missingMedia,
         [](QDialog& d) {
             QTreeWidget* tree = As<CDlgMissSearch>(d).GetTree();
             tree->setFocus();
             // The recursive flag finds the picture at any depth of the tree. value(0) gives null
             // when nothing matches, where indexing an empty list would be invalid.
             tree->setCurrentItem(tree->findItems(QStringLiteral("A.JPG"), Qt::MatchRecursive).value(0));
             return tree;
         },
         QStringLiteral("C:/PICS/A.JPG"), QDialog::Accepted, QDialog::Accepted},
        // Close is the tips box's default button; the drop list says whether it shows at start-up.
        {"start-up tips", startupTips,
         [](QDialog& d) {
             // Entry 1 is expected to store 0. The result is Rejected even so, because the setting
             // is kept although the box is left by Close.
             CCtrlComboBox* list = As<CDlgStartupTip>(d).GetStartUpList();
             list->setFocus();
             list->setCurrentIndex(1);
             return list;
         },
         QStringLiteral("0"), QDialog::Rejected, QDialog::Rejected},
        {"encoder templates", encoderTemplates,
         [](QDialog& d) {
             CCtrlComboBox* list = As<CDlgTMpgEnc>(d).GetKindList();
             list->setFocus();
             list->setCurrentIndex(3);
             return list;
         },
         QString(), QDialog::Accepted, QDialog::Accepted}, // the six keys written
        {"selection list", selectionList,
         [](QDialog& d) {
             QListWidget* list = As<CDlgSelectSet>(d).GetList();
             list->setFocus();
             list->setCurrentRow(2);
             return list;
         },
         QStringLiteral("Album 3"), QDialog::Accepted, QDialog::Accepted},
        {"random transitions", randomTransitions,
         [](QDialog& d) {
             QListWidget* list = As<CDlgRndCustom>(d).GetList();
             list->setFocus();
             // Row 2 has to be "Plain Cut", the name that the run function looks up afterwards.
             list->setCurrentRow(2);
             list->item(2)->setCheckState(Qt::Unchecked);
             return list;
         },
         QStringLiteral("excluded"), QDialog::Accepted, QDialog::Accepted},
        // OK does nothing without a chosen name.
        {"video choice", videoChoice,
         [](QDialog& d) {
             QListWidget* list = As<CDlgVideoSelect>(d).GetList();
             list->setFocus();
             list->setCurrentRow(1);
             return list;
         },
         QStringLiteral("b.mpg"), QDialog::Accepted, kStillOpen},
        {"about", about, [](QDialog&) { return nullptr; }, QString(), QDialog::Accepted, QDialog::Accepted},
        {"codec chooser", codecChooser,
         [](QDialog& d) {
             // A spin box is no QLineEdit, so TypeInto cannot be used. Selecting everything first
             // makes the typed 300 replace the old number.
             QSpinBox* box = As<CCodecChooserDlg>(d).BitRate();
             box->setFocus();
             box->selectAll();
             QTest::keyClicks(box, QStringLiteral("300"));
             return box;
         },
         QStringLiteral("300"), QDialog::Accepted, QDialog::Accepted},
        {"pan-and-zoom hold", hold,
         [](QDialog& d) {
             // The dialog is created inside askHold, so its field is found by type among the
             // children.
             auto* box = d.findChild<CCtrlEdit*>();
             if (box)
                 TypeInto(box, QStringLiteral("1.5"));
             return box;
         },
         QStringLiteral("1.5"), QDialog::Accepted, QDialog::Accepted},
        {"menu button", menuButton, [](QDialog&) { return nullptr; }, QString(), QDialog::Accepted, QDialog::Accepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool typed = false;
        // The field is filled inside c.run, while the dialog is open, and typed is captured by
        // reference so that it is set by the time the run returns. Without a field the Return goes
        // to the dialog.
        const Outcome inField = c.run(Press([&](QDialog& d) -> QWidget* {
            QWidget* field = c.type(d);
            typed = field != nullptr;
            return field ? field : &d;
        }));
        // With no field, the run above was the same as the one below, which does the checking.
        if (typed) {
            EXPECT_EQ(inField.result, c.pressed);
            EXPECT_EQ(inField.value, c.typed);
        }
        // Only the result is compared. The value could still come from the run before, as with the
        // 80 already stored by the preferences.
        const Outcome onDialog = c.run(Press([](QDialog& d) { return &d; }));
        EXPECT_EQ(onDialog.result, c.onDialog);
    }
}

// The push button that has the focus takes Return instead of the default button; a
// multi-line field, an open drop-down list and a Return with Shift leave the dialog open.
TEST_F(DialogEnterTest, AFocusedButtonMultiLineFieldOrOpenListTakesReturn)
{
    // act is a whole answer and not just a finder, because some cases must look at the dialog
    // between keys. Those end by calling Press directly, which also closes a dialog that is still
    // open.
    const struct Case {
        const char* name;
        const RunDialog& run;
        Answer act;
        int result;
        QString value;
    } cases[] = {
        {"Cancel focused", selectionList,
         Press([](QDialog& d) {
             // The default button would give Accepted, so Rejected shows that Cancel itself took
             // the key.
             QWidget* cancel = As<CDlgSelectSet>(d).GetCancelButton();
             cancel->setFocus();
             return cancel;
         }),
         QDialog::Rejected, QString()},
        {"Next focused", startupTips,
         [](QDialog& d) {
             // Next is pressed with a bare key click, since Press would close the box before the
             // tip could be read. Close then ends it, and as the drop list was not touched, the
             // stored value is 1.
             auto& box = As<CDlgStartupTip>(d);
             box.GetNextButton()->setFocus();
             QTest::keyClick(box.GetNextButton(), Qt::Key_Return);
             EXPECT_EQ(box.GetTip(), QStringLiteral("The second tip."));
             box.GetCloseButton()->setFocus();
             Press([&](QDialog&) { return box.GetCloseButton(); })(d);
         },
         QDialog::Rejected, QStringLiteral("1")},
        {"Defaults focused", preferences,
         [](QDialog& d) {
             // The 80 is typed first so that there is something to reset. Had OK taken the Return,
             // the dialog would have ended as Accepted with 80 stored.
             auto& pref = As<CDlgPref>(d);
             QLineEdit* field = static_cast<CDlgPrefGen*>(pref.GetPage(0))->GetTvSafeEdit();
             TypeInto(field, QStringLiteral("80"));
             pref.GetDefaultsButton()->setFocus();
             Press([&](QDialog&) { return pref.GetDefaultsButton(); })(d);
             // The field can still be read here: the dialog is closed but not destroyed until the
             // run function returns.
             EXPECT_EQ(field->text(), QStringLiteral("90"));
         },
         kStillOpen, QStringLiteral("90")},
        {"multi-line caption", menuButton,
         Press([](QDialog& d) {
             // The line break in the expected "One\n" is the Return itself, kept by the editor as
             // text.
             QPlainTextEdit* edit = As<CPanelMenuObjEdit>(d).TextTab()->Editor()->Edit();
             edit->setFocus();
             QTest::keyClicks(edit, QStringLiteral("One"));
             return edit;
         }),
         kStillOpen, QStringLiteral("One\n")},
        {"drop-down list open", preferences,
         [](QDialog& d) {
             auto& pref = As<CDlgPref>(d);
             // The list's page has to be in front before its drop-down can be opened and seen.
             pref.GetTabPanel()->SetActivePage(CDlgPref::kPageOutput);
             CCtrlComboBox* list = static_cast<CDlgPrefBurn*>(pref.GetPage(CDlgPref::kPageOutput))->GetDriverList();
             list->setFocus();
             list->showPopup();
             ASSERT_TRUE(list->view()->isVisible());
             // The key goes to the open list's view, not to the combo box. It should close that
             // list only, so the dialog is still open for Press to end, and nothing is stored.
             Press([&](QDialog&) { return list->view(); })(d);
             EXPECT_FALSE(list->view()->isVisible());
         },
         kStillOpen, QStringLiteral("90")},
        {"Shift+Return", about, Press([](QDialog& d) { return &d; }, Qt::ShiftModifier), kStillOpen, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = c.run(c.act);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.value, c.value);
    }
}
