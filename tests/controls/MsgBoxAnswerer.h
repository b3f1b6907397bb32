#pragma once
// Answers the program's message boxes while a test drives a window that shows them.
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"

#include <QApplication>
#include <QTimer>

#include <functional>
#include <vector>

namespace msgboxtest {

// While alive, answers every message box that comes up with the given button and keeps
// its text.
class BoxAnswerer {
public:
    explicit BoxAnswerer(int result) : m_result(result)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<CCtrlMsgBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text());
                if (onBox)
                    onBox(box->text());
                for (CCtrlBtnMac* button : box->Buttons())
                    if (button->GetDlgCtrlID() == m_result) {
                        button->click();
                        return;
                    }
                box->reject();
            }
        });
        m_timer.start();
    }
    std::vector<QString> texts;
    // Called with the text of each box as it comes up, before it is answered.
    std::function<void(const QString&)> onBox;

private:
    int m_result;
    QTimer m_timer;
};

} // namespace msgboxtest
