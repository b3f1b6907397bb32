#pragma once
// The message box seen from the layers below the controls: the control library registers its
// restyled box at start-up; tests register fakes.
#include <QString>

#include <memory>

// Message box types the callers pass (the framework's values).
inline constexpr unsigned kMbOk = 0x00;
inline constexpr unsigned kMbIconError = 0x10;

class IMsgBoxService {
public:
    virtual ~IMsgBoxService() = default;
    // Shows the box; the result of the button the user pressed.
    virtual int MsgBox(const QString& text, unsigned type, unsigned helpId) = 0;
};

// Installs the box (replacing an earlier one; null removes it).
void SetMsgBoxService(std::unique_ptr<IMsgBoxService> service);
IMsgBoxService* GetMsgBoxService();

// The message box. Without a registered service the text goes to the log and the result is 0.
int AfxMsgBox(const QString& text, unsigned type = kMbOk, unsigned helpId = 0);
