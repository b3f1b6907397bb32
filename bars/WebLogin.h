#pragma once
// What the web bar and the web panel know of each other. The web panel (context slot 2)
// holds the chosen upload service and its login; the web bar (context slot 3) shows the
// service's name in its captions.
#include <QString>

class IWebLoginPanel {
public:
    virtual ~IWebLoginPanel() = default;
    // The chosen service's name (empty when none) and, for each non-null argument, the
    // typed user name or password.
    virtual QString GetLogin(QString* user, QString* password) const = 0;
    // Stores the typed login of the chosen service when the user asked to remember it.
    virtual void SaveLogin() = 0;
    virtual void EnableControls(bool enable) = 0;
};

class IWebServiceLabels {
public:
    virtual ~IWebServiceLabels() = default;
    // The chosen service changed: captions that name it follow.
    virtual void UpdateServiceLabels() = 0;
};
