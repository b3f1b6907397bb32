/*
 * Lays out a form in which the user picks an upload service and types a user name and password for
 * it, and moves logins between that form and the stored ones. m_chosen names the service the two
 * edits belong to. It lags behind the combo box during a change, which lets OnServiceChanged store
 * the typed login under the old name before loading the new one. The first show loads the first
 * login. An entry's item data holds its uploader index, and an entry without data is not a
 * service.
 */
#include "app/PanelWeb.h"

#include "controls/CtrlComboBox.h"
#include "controls/CtrlLabel.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "output/UploadMgr.h"
#include "controls/DesktopOpen.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/ServiceLogin.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QLineEdit>
#include <QUrl>

namespace {

constexpr unsigned kCaptionTexts[3] = {10541, 10542, 10543};
constexpr unsigned kTextLink = 10544;
constexpr unsigned kTextRemember = 10545;
constexpr unsigned kTextNoService = 10880;
constexpr unsigned kTextPasswordNotKept = 10962;
constexpr unsigned kTextTitle = 0xE000;
constexpr int kFamilyVerdana = 1;
constexpr int kFamilyArial = 2;
constexpr int kFamilyEdit = 6;

const QString kRememberKey = QStringLiteral("RemUsrPass");

} // namespace

CPanelWeb::CPanelWeb(QWidget* parent, CUploadMgr* uploaders)
    : QWidget(parent), m_uploaders(uploaders ? *uploaders : GetUploadMgr())
{
    setObjectName(QStringLiteral("Web Panel"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    hide();
    GetAppContext().SetWindow(CAppContext::kSlotPanelWeb, this, 0);

    CFontMgr& fonts = GetFontMgr();
    for (std::size_t i = 0; i < m_captions.size(); ++i) {
        m_captions[i] = new CCtrlLabel(this);
        m_captions[i]->SetFont(fonts.GetFont(kFamilyArial, 10, true, false));
        m_captions[i]->SetStyle(SS_RIGHT);
        m_captions[i]->SetBkColor(Qt::white);
        m_captions[i]->SetText(LoadUiText(kCaptionTexts[i], UiTextColon));
    }
    m_link = new CCtrlLabel(this);
    m_link->SetDlgCtrlID(kIdLink);
    m_link->SetFont(fonts.GetFont(kFamilyArial, 8, false, true));
    m_link->SetBkColor(Qt::white);
    m_link->SetTextColor(QColor(0, 0, 255));
    m_link->SetText(LoadUiText(kTextLink));
    m_link->SetLinkMode(true, true);
    connect(m_link, &CCtrlLabel::LinkNotify, this, [this] { OnLinkClicked(); });

    m_service = new CCtrlComboBox(this);
    m_service->setFont(fonts.GetFont(kFamilyVerdana, 8, false, false));
    // The item data keeps the uploader's index for OnLinkClicked, and having data at all is what
    // HasService tests. The placeholder below is added without data and so gives an empty service
    // name.
    for (int i = 0; i < m_uploaders.GetCount(); ++i)
        m_service->addItem(CUploadMgr::GetName(m_uploaders.GetUploader(i)), i);
    if (m_service->count() > 0) {
        m_service->setCurrentIndex(0);
        m_chosen = m_service->itemText(0);
    } else {
        // Without uploader plug-ins the list says so; the note is no service.
        m_service->addItem(LoadUiText(kTextNoService));
        m_service->setCurrentIndex(0);
        m_service->setEnabled(false);
    }
    // activated comes from the user's choice, not from setCurrentIndex, so filling the list stores
    // and loads nothing. It also comes when the same entry is picked again, which reloads that
    // service's login.
    connect(m_service, &QComboBox::activated, this, [this](int) { OnServiceChanged(); });

    const QFont& editFont = fonts.GetFont(kFamilyEdit, 8, false, false);
    m_user = new QLineEdit(this);
    m_user->setFont(editFont);
    m_password = new QLineEdit(this);
    m_password->setFont(editFont);
    m_password->setEchoMode(QLineEdit::Password);

    m_remember = new CCtrlCheckBoxMac(LoadUiText(kTextRemember), this);
    m_remember->SetDlgCtrlID(kIdRemember);
    m_remember->setFont(fonts.GetFont(kFamilyArial, 8, false, false));
    m_remember->SetCheck(GetSettingInt(kRememberKey, 0) != 0 ? 1 : 0);
    connect(m_remember, &CCtrlBtnMac::BnClicked, this, [this] { OnRememberClicked(); });

    setTabOrder(m_service, m_user);
    setTabOrder(m_user, m_password);
    setTabOrder(m_password, m_remember);
}

CPanelWeb::~CPanelWeb() = default;

void CPanelWeb::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event comes again whenever the panel reappears; without the flag, a reload would
    // overwrite what the user has typed since.
    if (!m_loginLoaded)
        LoadLogin(m_chosen);
}

void CPanelWeb::LoadLogin(const QString& service)
{
    m_loginLoaded = true;
    m_user->clear();
    m_password->clear();
    if (service.isEmpty())
        return;
    QString user;
    QString password;
    LoadServiceLogin(service, &user, &password);
    m_user->setText(user);
    m_password->setText(password);
}

QString CPanelWeb::GetLogin(QString* user, QString* password) const
{
    if (user)
        *user = m_user->text();
    if (password)
        *password = m_password->text();
    // The name is empty for the placeholder or no selection, and callers take that as no service;
    // the two edits are handed out regardless.
    return HasService(m_service->currentIndex()) ? m_service->currentText() : QString();
}

bool CPanelWeb::HasService(int index) const
{
    return index >= 0 && m_service->itemData(index).isValid();
}

void CPanelWeb::SaveLogin()
{
    if (m_remember->GetCheck() != 1)
        return;
    const QString service = GetLogin(nullptr, nullptr);
    if (!service.isEmpty())
        StoreLogin(service);
}

void CPanelWeb::StoreLogin(const QString& service)
{
    const QString password = m_password->text();
    // The order matters: the save is tried first, and the warning follows only if it returns
    // false, there was a password to lose, and this service has not been warned about yet.
    if (SaveServiceLogin(service, m_user->text(), password) || password.isEmpty() || m_toldNotKept.contains(service))
        return;
    m_toldNotKept.insert(service);
    MsgBox(this, FormatUiText(kTextPasswordNotKept, service), LoadUiText(kTextTitle), MB_OK | MB_ICONWARNING);
}

void CPanelWeb::EnableControls(bool enable)
{
    for (QWidget* control : std::initializer_list<QWidget*>{m_captions[0], m_captions[1], m_captions[2], m_link,
                                                             m_service, m_user, m_password, m_remember})
        control->setEnabled(enable);
    // Overrides the loop for the combo box: without uploaders entry 0 is the placeholder, and
    // enabling the list would let it be chosen.
    m_service->setEnabled(enable && HasService(0));
}

void CPanelWeb::OnServiceChanged()
{
    if (auto* bar = dynamic_cast<IWebServiceLabels*>(GetAppContext().GetWindow(CAppContext::kSlotBarWeb)))
        bar->UpdateServiceLabels();
    // The combo box already shows the new service while the edits still hold the old login. So the
    // old name is taken first, its login stored, and the edits are refilled last; loading earlier
    // would store the new login under the old name.
    const QString previous = m_chosen;
    m_chosen = GetLogin(nullptr, nullptr);
    if (m_remember->GetCheck() == 1 && !previous.isEmpty())
        StoreLogin(previous);
    LoadLogin(m_chosen);
}

void CPanelWeb::OnRememberClicked()
{
    // Switching off overwrites the stored logins with empty ones; the edits keep their text, so
    // the current login can still be used. Switching on stores nothing yet: that waits for
    // SaveLogin or a change of service.
    const bool on = m_remember->GetCheck() == 1;
    WriteSettingInt(kRememberKey, on ? 1 : 0);
    if (on)
        return;
    // Forgetting removes every listed service's stored login.
    for (int i = 0; i < m_service->count(); ++i)
        if (HasService(i))
            SaveServiceLogin(m_service->itemText(i), QString(), QString());
}

void CPanelWeb::OnLinkClicked()
{
    const int index = m_service->currentIndex();
    if (!HasService(index))
        return;
    const QString address =
        CUploadMgr::GetAddress(m_uploaders.GetUploader(m_service->itemData(index).toInt()), IUploader::kAddressService);
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    // Only a web page is opened from what a plug-in gives.
    if (!address.isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        OpenOnDesktop(this, url);
}

void CPanelWeb::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Everything is placed from the centre. At width 400, x is 200: captions span 30 to 190 and
    // the controls 200 to 360, leaving a gap of 10.
    const int x = width() / 2;
    const int y = height() / 2;
    m_captions[0]->setGeometry(x - 170, y - 50, 160, 20);
    m_service->setGeometry(x, y - 50, 160, 22);
    m_link->setGeometry(x, y - 25, 160, 20);
    m_captions[1]->setGeometry(x - 170, y + 15, 160, 20);
    m_user->setGeometry(x, y + 15, 160, 22);
    m_captions[2]->setGeometry(x - 170, y + 55, 160, 20);
    m_password->setGeometry(x, y + 55, 160, 22);
    m_remember->setGeometry(x, y + 80, 160, 20);
}
