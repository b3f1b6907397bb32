// Text pasted from the clipboard (any program may have put it there) into the program's
// edits: the validating edits as the dialogs and bars configure them, and the caption text
// editor. The input, read in order: the edit's kind, the mask of a masked edit (one of those
// the program gives them, by number: the masks are the program's, not outside data), the text
// the edit holds first, the selection the paste replaces (start, length), a byte of flags
// (1: the edit then loses the focus; 2: the text is pasted a second time), and the rest is
// the clipboard's text. Whatever is pasted, a validating edit keeps only text its rule takes
// (its text is its own valid text), within its length and without forbidden characters; a
// number edit reads a finite number; the caption editor's text is the caption's.
#include "FuzzApp.h"
#include "InputReader.h"

#include "controls/CtrlEdit.h"
#include "controls/CtrlEditMasked.h"
#include "controls/CtrlEditMultiMasked.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlEditTime.h"
#include "core/StyledString.h"
#include "editors/CtrlTxtEdit.h"
#include "tests/controls/MsgBoxAnswerer.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

[[noreturn]] void Fail(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "%s %s\n", what, qPrintable(detail));
    std::abort();
}

// The volume label's forbidden characters (the output preferences).
const QString kForbidden = QStringLiteral("~!@#$%^&*()+`-=\\[]|{};':\",./<>?");

// The masks of the program's masked edits: free text (a list cell), a colour's hexadecimal
// digits (the colour picker), a duration cell (the slide list).
const QString kMasks[] = {QString(), QStringLiteral("######"), QStringLiteral("#########.##")};

enum Kind { kPlain, kInteger, kSeconds, kPercent, kLabel, kMasked, kTime, kMultiMasked, kCaption, kKinds };

struct Edit {
    std::unique_ptr<CCtrlEdit> edit;
    CCtrlEdit::NumericBehavior* numeric = nullptr;
    int maxLength = 0;
    QString forbidden;
    QString mask;
};

Edit Make(int kind, const QString& mask)
{
    Edit made;
    switch (kind) {
    case kInteger: {
        auto* edit = new CCtrlEditInteger(nullptr, 9);
        made.numeric = edit;
        made.edit.reset(edit);
        break;
    }
    case kSeconds: {
        auto* edit = new CCtrlEditNumeric(nullptr, 9, 2);
        edit->SetRange(0, 99999.99);
        made.numeric = edit;
        made.edit.reset(edit);
        break;
    }
    case kPercent: {
        auto* edit = new CCtrlEditNumeric(nullptr, -2, 0);
        edit->SetRange(1, 20);
        made.numeric = edit;
        made.edit.reset(edit);
        break;
    }
    case kLabel:
        made.edit = std::make_unique<CCtrlEditAlphanumeric>(nullptr, 8, kForbidden);
        made.maxLength = 8;
        made.forbidden = kForbidden;
        break;
    case kMasked:
        made.edit = std::make_unique<CCtrlEditMasked>(nullptr, mask);
        made.mask = mask;
        break;
    case kTime: made.edit = std::make_unique<CCtrlEditTime>(nullptr); break;
    case kMultiMasked: {
        auto edit = std::make_unique<CCtrlEditMultiMasked>(nullptr);
        edit->SetMask(mask);
        made.edit = std::move(edit);
        break;
    }
    default: made.edit = std::make_unique<CCtrlEdit>(nullptr); break;
    }
    return made;
}

void Check(Edit& made, int kind)
{
    CCtrlEdit& edit = *made.edit;
    const QString text = edit.text();
    if (kind != kPlain && edit.GetValidText() != text)
        Fail("an edit keeps text its rule does not take:", text);
    if (made.maxLength > 0 && text.size() > made.maxLength)
        Fail("text past the edit's length:", text);
    for (QChar c : made.forbidden)
        if (text.contains(c))
            Fail("a forbidden character:", text);
    if (kind == kMasked && !made.mask.isEmpty() && text.size() > made.mask.size())
        Fail("text past the mask:", text);
    if (made.numeric && !std::isfinite(made.numeric->GetValue()))
        Fail("a number edit that reads no finite number:", text);
}

void PasteIntoCaption(const QString& first, const QString& pasted, bool twice)
{
    CStyledString caption;
    caption.SetText(first);
    CCtrlTxtEdit editor;
    editor.Create(CCtrlTxtEdit::kFeatureTextColour, 0);
    editor.resize(400, 160);
    editor.SetStyledString(&caption);
    QGuiApplication::clipboard()->setText(pasted);
    editor.Edit()->selectAll();
    editor.Edit()->paste();
    if (twice)
        editor.Edit()->paste();
    QCoreApplication::sendPostedEvents();
    // (Nothing pasted leaves the caption's own text, line ends and all.)
    if (!pasted.isEmpty() && caption.GetText() != CCtrlTxtEdit::FromEditText(editor.Edit()->document()->toRawText()))
        Fail("the caption's text is not the editor's:", caption.GetText());
    editor.SetStyledString(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApp::Get();
    msgboxtest::BoxAnswerer boxes(IDOK);
    InputReader in(data, size);
    const int kind = in.Byte() % kKinds;
    const QString mask = kMasks[in.Byte() % (sizeof kMasks / sizeof *kMasks)];
    const QString first = in.String();
    const int start = in.Byte();
    const int length = in.Byte();
    const int flags = in.Byte();
    QString pasted;
    while (!in.AtEnd())
        pasted += in.String();

    if (kind == kCaption) {
        PasteIntoCaption(first, pasted, flags & 2);
        return 0;
    }
    Edit made = Make(kind, mask);
    made.edit->resize(200, 24);
    made.edit->SetWindowText(first);
    Check(made, kind);
    made.edit->SetSel(start, start + length);
    QGuiApplication::clipboard()->setText(pasted);
    made.edit->Paste();
    Check(made, kind);
    if (flags & 2) {
        made.edit->Paste();
        Check(made, kind);
    }
    if (flags & 1) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(made.edit.get(), &out);
        QCoreApplication::sendPostedEvents();
        Check(made, kind);
    }
    return 0;
}
