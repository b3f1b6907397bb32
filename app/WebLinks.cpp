/*
 * Resolves a link kind to an address and hands addresses to the desktop. The two sources are not
 * mixed: with the branding library loaded only its answer counts, even an empty one, and without
 * it the UI texts serve. GetOem settles that choice at its first call and keeps the result, null
 * included, in a static.
 */
#include "app/WebLinks.h"

#include "controls/DesktopOpen.h"
#include "util/Folders.h"
#include "util/UiText.h"

#include <QFileInfo>
#include <QUrl>

#include <dlfcn.h>

namespace {

// Indexed by LinkKind, so the order must follow that enum: kLinkProduct, 2, gives 10387.
constexpr unsigned kLinkTexts[] = {10390, 10388, 10387, 10511};

// Large enough for any logo; a bigger claim is taken as broken.
constexpr int kMaxLogoBytes = 16 * 1024 * 1024;

} // namespace

std::unique_ptr<COem> COem::Load(const QString& folder)
{
    if (folder.isEmpty())
        return nullptr;
    const QFileInfo file(folder + QLatin1Char('/') + QLatin1String(kLibraryName));
    if (!file.isAbsolute() || !file.isFile())
        return nullptr;
    // RTLD_NOW makes unresolved symbols fail here, where null can be returned, and not at a later
    // call.
    void* handle = dlopen(QFile::encodeName(file.absoluteFilePath()).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    return std::unique_ptr<COem>(new COem(handle));
}

COem::COem(void* handle) : m_handle(handle)
{
    m_getUrl = reinterpret_cast<GetUrlFn>(dlsym(handle, "GetURL"));
    m_getLogo = reinterpret_cast<GetLogoFn>(dlsym(handle, "GetLogo"));
}

COem::~COem()
{
    dlclose(m_handle);
}

const char* COem::GetURL(int kind) const
{
    return m_getUrl ? m_getUrl(kind) : nullptr;
}

QImage COem::GetLogo() const
{
    if (!m_getLogo)
        return QImage();
    int size = 0;
    const unsigned char* bytes = m_getLogo(&size);
    if (!bytes || size <= 0 || size > kMaxLogoBytes)
        return QImage();
    // Decoding gives the image its own pixels, so it does not depend on the library's bytes
    // afterwards.
    return QImage::fromData(bytes, size, "PNG");
}

const COem* GetOem()
{
    static const std::unique_ptr<COem> oem = [] {
        QString folder = GetExeFolder();
        while (folder.endsWith(QLatin1Char('/')) && folder.size() > 1)
            folder.chop(1);
        return COem::Load(folder);
    }();
    return oem.get();
}

QString GetLinkAddress(int kind, const COem* oem)
{
    if (oem) {
        const char* address = oem->GetURL(kind);
        return address ? QString::fromUtf8(address) : QString();
    }
    if (kind < 0 || kind >= int(std::size(kLinkTexts)))
        return QString();
    return LoadUiText(kLinkTexts[kind]);
}

QString GetLinkAddress(int kind)
{
    return GetLinkAddress(kind, GetOem());
}

bool OpenLinkAddress(QWidget* parent, const QString& address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // An address without a scheme, such as "example.com", is refused here too.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))
        return false;
    return OpenOnDesktop(parent, url);
}
