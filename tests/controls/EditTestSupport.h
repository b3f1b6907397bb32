#pragma once
// Shared pieces of the validating edit tests: a shown, active window holding the edit
// under test, a probe that records beeps and messages instead of sounding and showing
// them, and a locale switch.
#include "controls/CtrlEdit.h"

#include <QApplication>
#include <QLocale>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "tests/controls/QStringPrint.h"

#include <memory>

namespace edittest {

template <class Base>
class Probe : public Base {
public:
    using Base::Base;
    int beeps = 0;
    QStringList messages;
    QDateTime now; // the clock, when set
    void MessageBeep() override { ++beeps; }
    QDateTime CurrentDateTime() const override { return now.isValid() ? now : Base::CurrentDateTime(); }
    void ShowMessage(const QString& text) override { messages << text; }
};

// The default locale for the life of the object.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) : m_saved(QLocale()) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~LocaleScope() { QLocale::setDefault(m_saved); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    QLocale m_saved;
};

// A window with the edit and a second field to move the focus to.
template <class Edit>
struct Window {
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
    Edit* edit = nullptr;
    QLineEdit* other = nullptr;

    template <class... Args>
    explicit Window(Args&&... args)
    {
        widget->resize(300, 80);
        edit = new Edit(widget.get(), std::forward<Args>(args)...);
        edit->setGeometry(10, 10, 200, 24);
        edit->SetDlgCtrlID(1001);
        other = new QLineEdit(widget.get());
        other->setGeometry(10, 40, 200, 24);
        widget->show();
        QApplication::setActiveWindow(widget.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(widget.get()));
        edit->setFocus();
    }

    // Types text (each character a key press) and delivers queued keys.
    void Type(const QString& text)
    {
        for (QChar c : text) {
            QTest::keyClick(edit, c.toLatin1());
            QCoreApplication::sendPostedEvents(); // keys the rule queued for itself
        }
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(edit, key, mods);
        QCoreApplication::sendPostedEvents();
    }
    // Sets the text from code and puts the caret.
    void Start(const QString& text, int caret)
    {
        edit->SetWindowText(text);
        edit->SetSel(caret, caret);
    }
    int Caret() const
    {
        int s = 0;
        int e = 0;
        edit->GetSel(s, e);
        return e;
    }
    // Moves the focus to the other field (the edit loses it).
    void Leave()
    {
        other->setFocus();
        QCoreApplication::processEvents();
    }
};

} // namespace edittest
