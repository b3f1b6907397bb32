#pragma once
// The program's web links and the optional branding library.
//
// By default the four link addresses are UI texts. When the branding library lies in the
// program folder, it supplies the addresses and a logo for the splash and About box
// instead. The library is loaded only from the program folder, by absolute path, once per
// run; a library that fails to load is not tried again.
//
// Branding library contract (C calling convention, default visibility):
//   const char* GetURL(int kind);            zero-terminated UTF-8 address, or null
//   const unsigned char* GetLogo(int* size); PNG bytes and their count, or null
// The library keeps ownership of the text and the bytes.
#include <QImage>
#include <QString>

#include <memory>

class QWidget;

class COem {
public:
    static constexpr const char* kLibraryName = "LibKaddo.so";

    // Loads the library from that folder; null when it is missing or cannot be loaded.
    static std::unique_ptr<COem> Load(const QString& folder);
    ~COem();
    COem(const COem&) = delete;
    COem& operator=(const COem&) = delete;

    // The library's address for the kind; null when it gives none or lacks the export.
    const char* GetURL(int kind) const;
    // The library's logo; a null image when it gives none or lacks the export.
    QImage GetLogo() const;

private:
    explicit COem(void* handle);

    using GetUrlFn = const char* (*)(int);
    using GetLogoFn = const unsigned char* (*)(int*);

    void* m_handle;
    GetUrlFn m_getUrl = nullptr;
    GetLogoFn m_getLogo = nullptr;
};

// The process-wide branding, or null when the program folder holds no branding library.
// Loaded at the first call, kept until exit.
const COem* GetOem();

// Link kinds.
enum LinkKind {
    kLinkHome = 0,     // application command 32775
    kLinkSupport = 1,  // application command 32772
    kLinkProduct = 2,  // application command 32773, through the program's web page
    kLinkPanel = 3,    // command 33058 of the main slide panel
};

// The address of a link kind: the branding library's (empty when it gives none), else the
// UI text of the kind; empty for other kinds.
QString GetLinkAddress(int kind);
QString GetLinkAddress(int kind, const COem* oem);

// Hands an address to the desktop when it is a web or mail link (http, https, mailto),
// telling the person (over the parent) when the desktop refuses it; false, opening nothing,
// for an empty address or any other kind of link.
bool OpenLinkAddress(QWidget* parent, const QString& address);
