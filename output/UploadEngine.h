#pragma once
// The upload job: sends the finished web video to a service through its uploader plug-in
// on a worker thread, reporting progress, status and the result to the owner with
// message 1324 (the job protocol of util/AsyncThread.h). The password is copied into a
// buffer of this object's own, zeroed when it is replaced and when the job goes; the UTF-8
// copy handed to the uploader is zeroed when the upload returns. It never appears in a
// status or result text.
#include "output/Uploader.h"
#include "util/AsyncThread.h"
#include "util/SecretText.h"

#include <QString>

#include <chrono>

class CUploadEngine : public CAsyncThread {
public:
    // The uploader is not owned and may be null (the job then fails).
    explicit CUploadEngine(IUploader* uploader);
    ~CUploadEngine() override;

    // The file to send and the login; set before the start.
    void SetUpload(const QString& file, const QString& user, const QString& password);
    // The web address of the uploaded video, asked of the uploader once and kept. Empty
    // without an uploader and for any address that is not http or https, so that only a
    // web page is ever opened from it.
    QString GetResultUrl();
    // How long the uploader may go without a sign of life (a progress or status report)
    // before the job gives it up and fails; the uploader's call is then left to end on its
    // own, its reports no longer heard.
    void SetTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    static constexpr std::chrono::milliseconds kDefaultTimeout{std::chrono::minutes(2)};

protected:
    int Run() override;

private:
    IUploader* m_uploader;
    QString m_file;
    QString m_user;
    CSecretText m_password;
    QString m_address;
    bool m_addressRead = false;
    std::chrono::milliseconds m_timeout = kDefaultTimeout;
};
