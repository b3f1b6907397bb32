#include "output/UploadEngine.h"

#include "output/OutputTexts.h"
#include "output/UploadMgr.h"
#include "util/UiText.h"

#include <QUrl>

CUploadEngine::CUploadEngine(IUploader* uploader)
    : CAsyncThread(kDefaultMessage), m_uploader(uploader)
{
}

CUploadEngine::~CUploadEngine()
{
    StopAndWait();
}

void CUploadEngine::SetUpload(const QString& file, const QString& user, const QString& password)
{
    m_file = file;
    m_user = user;
    m_password.Set(password);
}

QString CUploadEngine::GetResultUrl()
{
    if (!m_uploader)
        return QString();
    if (!m_addressRead) {
        const QString address = CUploadMgr::GetAddress(m_uploader, IUploader::kAddressUploaded);
        const QString scheme = QUrl(address).scheme().toLower();
        m_address = scheme == QLatin1String("http") || scheme == QLatin1String("https") ? address : QString();
        m_addressRead = true;
    }
    return m_address;
}

int CUploadEngine::Run()
{
    if (!m_uploader || m_file.isEmpty() || m_user.isEmpty() || m_password.IsEmpty()) {
        SetResultCode(kResultFailed);
        return -1;
    }
    const QByteArray file = m_file.toUtf8();
    const QByteArray user = m_user.toUtf8();
    QByteArray password = m_password.ToUtf8();
    const int r = m_uploader->Upload(file.constData(), user.constData(), password.constData(), this);
    WipeBytes(password);
    switch (r) {
    case kResultDone: SetResultCode(kResultDone); break;
    case kResultCancelled: SetResultCode(kResultCancelled); break;
    case kResultFailed:
        SetResultCode(kResultFailed);
        SetResultText(CUploadMgr::GetErrorText(m_uploader));
        break;
    default:
        // An answer outside the contract is no success.
        SetResultCode(kResultFailed);
        SetResultText(FormatUiText(kTextUploadUnknownAnswer, QString::number(r)));
        break;
    }
    return 0;
}
