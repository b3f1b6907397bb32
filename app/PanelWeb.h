#pragma once
// The web panel, shown in place of the slide panel while the web bar is open: the upload
// service chosen from the uploader plug-ins, the user name and password for it, whether to
// remember them, and a link to the service's own page. Remembered passwords go only to
// the desktop's secret store (util/ServiceLogin.h), never into the settings. Without
// uploader plug-ins the service list holds only a disabled note saying so.
#include "bars/WebLogin.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <array>

class CCtrlCheckBoxMac;
class CCtrlComboBox;
class CCtrlLabel;
class CUploadMgr;
class QLineEdit;

class CPanelWeb : public QWidget, public IWebLoginPanel {
    Q_OBJECT
public:
    enum Id { kIdService = 4096, kIdUser = 4097, kIdPassword = 4098, kIdRemember = 4099, kIdLink = 4100 };

    // Takes context slot 2. The services are those of the process's uploader manager unless
    // another is given (not owned; it must outlive the panel).
    explicit CPanelWeb(QWidget* parent = nullptr, CUploadMgr* uploaders = nullptr);
    ~CPanelWeb() override;

    QString GetLogin(QString* user, QString* password) const override;
    void SaveLogin() override;
    void EnableControls(bool enable) override;

    CCtrlComboBox* GetServiceList() const { return m_service; }
    QLineEdit* GetUserEdit() const { return m_user; }
    QLineEdit* GetPasswordEdit() const { return m_password; }
    CCtrlCheckBoxMac* GetRememberCheck() const { return m_remember; }
    CCtrlLabel* GetLinkLabel() const { return m_link; }

    // The commands of the panel's controls.
    void OnServiceChanged();
    void OnRememberClicked();
    void OnLinkClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The chosen service's stored login is read when the panel is first shown, so that
    // the keyring is asked only when the user comes to the web panel.
    void showEvent(QShowEvent* event) override;

private:
    void LoadLogin(const QString& service);
    // Stores the typed login for the service; a password that could not be kept is said
    // once per service.
    void StoreLogin(const QString& service);
    // Whether the list's entry is a service (not the note shown without one).
    bool HasService(int index) const;

    CUploadMgr& m_uploaders;
    QString m_chosen;
    bool m_loginLoaded = false;
    QSet<QString> m_toldNotKept; // services whose password could not be kept, already said
    std::array<CCtrlLabel*, 3> m_captions{};
    CCtrlLabel* m_link;
    CCtrlComboBox* m_service;
    QLineEdit* m_user;
    QLineEdit* m_password;
    CCtrlCheckBoxMac* m_remember;
};
