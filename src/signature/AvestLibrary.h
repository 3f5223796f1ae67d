#pragma once

#include "platform/Errors.h"
#include "signature/CertInfo.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace tramelo {

// The vendor's message library, loaded at run time when its provider is
// installed. Calling convention and argument layout below are those of the
// library build for this platform (C linkage, every function returns 0 on
// success and a code otherwise; texts are UTF-8).
using AvCmHandle = void *;
using AvCmResult = std::uint32_t;

namespace AvCm {
constexpr AvCmResult kNothingToEnumerate = 0xE82A0126u; // AvCmOpenCertEnum
constexpr AvCmResult kEnumEnd = 0xE82A0125u;            // AvCmEnumGet
constexpr AvCmResult kErrorBase = 0xE82A0100u;          // subtracted in error texts
constexpr std::uint32_t kAttrAttributeCert = 803;
constexpr std::uint32_t kAttrCount = 804;
constexpr std::uint32_t kAttrOid = 4162;
constexpr std::uint32_t kAttrAsString = 4163;
constexpr std::uint32_t kAttrSignatureValue = 18;
constexpr std::uint32_t kAttrEncodedCert = 45;
} // namespace AvCm

extern "C" {
// (login, code, language, buffer or null, in/out length in bytes, flags)
typedef AvCmResult (*PFN_AvCmGetErrorInfo)(AvCmHandle, AvCmResult, std::uint32_t, char *, std::uint32_t *,
                                           std::uint32_t);
typedef AvCmResult (*PFN_AvCmCloseHandle)(AvCmHandle, std::uint32_t);
typedef AvCmResult (*PFN_AvCmInit)(std::uint32_t);
// (parameter, parameter, out login handle, flags)
typedef AvCmResult (*PFN_AvCmLogin)(const void *, const void *, AvCmHandle *, std::uint32_t);
typedef AvCmResult (*PFN_AvCmLogout)(AvCmHandle, std::uint32_t);
// (login, data, size, out message, flags)
typedef AvCmResult (*PFN_AvCmOpenMsg)(AvCmHandle, const void *, std::uint32_t, AvCmHandle *, std::uint32_t);
// (message, attribute, value handle, 0, 0, 0)
typedef AvCmResult (*PFN_AvCmMsgSetAttribute)(AvCmHandle, std::uint32_t, AvCmHandle, std::uint32_t, std::uint32_t,
                                              std::uint32_t);
typedef AvCmResult (*PFN_AvCmMsgSign)(AvCmHandle, std::uint32_t);
// (message, buffer or null, in/out size, flags)
typedef AvCmResult (*PFN_AvCmGetMsg)(AvCmHandle, void *, std::uint32_t *, std::uint32_t);
// (login, kind, attribute searched for, out enumeration, flags)
typedef AvCmResult (*PFN_AvCmOpenCertEnum)(AvCmHandle, std::uint32_t, std::uint32_t, AvCmHandle *, std::uint32_t);
// (certificate, attribute, index, buffer or null, in/out size, flags)
typedef AvCmResult (*PFN_AvCmGetCertAttr)(AvCmHandle, std::uint32_t, std::uint32_t, void *, std::uint32_t *,
                                          std::uint32_t);
// (certificate, out status, flags)
typedef AvCmResult (*PFN_AvCmVerifyCertStatus)(AvCmHandle, std::uint32_t *, std::uint32_t);
// (enumeration, out item, flags: 0x80 first, 0x40 next)
typedef AvCmResult (*PFN_AvCmEnumGet)(AvCmHandle, AvCmHandle *, std::uint32_t);
// (message, parameter, index, buffer or null, in/out size, flags)
typedef AvCmResult (*PFN_AvCmGetMsgParam)(AvCmHandle, std::uint32_t, std::uint32_t, void *, std::uint32_t *,
                                          std::uint32_t);
// (message, index, out signature, flags)
typedef AvCmResult (*PFN_AvCmGetMsgSign)(AvCmHandle, std::uint32_t, AvCmHandle *, std::uint32_t);
// (signature, out certificate, flags)
typedef AvCmResult (*PFN_AvCmFindCertBySign)(AvCmHandle, AvCmHandle *, std::uint32_t);
// (message, certificate, flags)
typedef AvCmResult (*PFN_AvCmMsgVerifySign)(AvCmHandle, AvCmHandle, std::uint32_t);
// (signature, attribute, index, buffer or null, in/out size, flags)
typedef AvCmResult (*PFN_AvCmGetSignAttr)(AvCmHandle, std::uint32_t, std::uint32_t, void *, std::uint32_t *,
                                          std::uint32_t);
// (message, content, size)
typedef AvCmResult (*PFN_AvCmSetMsgContent)(AvCmHandle, const void *, std::uint32_t);
// (login, kind, data, size, 0, 0, out handle or null)
typedef AvCmResult (*PFN_AvCmImport)(AvCmHandle, std::uint32_t, const void *, std::uint32_t, std::uint32_t,
                                     std::uint32_t, AvCmHandle *);
}

// The resolved entry points; all are required.
struct AvestEntryPoints {
    PFN_AvCmGetErrorInfo AvCmGetErrorInfo = nullptr;
    PFN_AvCmCloseHandle AvCmCloseHandle = nullptr;
    PFN_AvCmInit AvCmInit = nullptr;
    PFN_AvCmLogin AvCmLogin = nullptr;
    PFN_AvCmLogout AvCmLogout = nullptr;
    PFN_AvCmOpenMsg AvCmOpenMsg = nullptr;
    PFN_AvCmMsgSetAttribute AvCmMsgSetAttribute = nullptr;
    PFN_AvCmMsgSign AvCmMsgSign = nullptr;
    PFN_AvCmGetMsg AvCmGetMsg = nullptr;
    PFN_AvCmOpenCertEnum AvCmOpenCertEnum = nullptr;
    PFN_AvCmGetCertAttr AvCmGetCertAttr = nullptr;
    PFN_AvCmVerifyCertStatus AvCmVerifyCertStatus = nullptr;
    PFN_AvCmEnumGet AvCmEnumGet = nullptr;
    PFN_AvCmGetMsgParam AvCmGetMsgParam = nullptr;
    PFN_AvCmGetMsgSign AvCmGetMsgSign = nullptr;
    PFN_AvCmFindCertBySign AvCmFindCertBySign = nullptr;
    PFN_AvCmMsgVerifySign AvCmMsgVerifySign = nullptr;
    PFN_AvCmGetSignAttr AvCmGetSignAttr = nullptr;
    PFN_AvCmSetMsgContent AvCmSetMsgContent = nullptr;
    PFN_AvCmImport AvCmImport = nullptr;
};

// The loaded library, shared by every user in the process: the first
// Acquire loads it, resolves the entry points and initialises it; the last
// user to let go finalises and unloads it. Safe to use from several threads.
class AvestLibrary {
public:
    // The library's file name (a setting; default "AvCryptMail.so" on Linux,
    // "AvCryptMail.dll" on Windows, looked up the way the system's loader
    // looks up names). Empty: back to the default.
    static QString LibraryName();
    static void SetLibraryName(const QString &name);

    // The loaded library, or null when the module is not found or lacks an
    // entry point or fails to initialise (nothing is reported then). Raises
    // "сбой при обращении к AvestCSP : код ошибки N" when the module exists
    // but cannot be loaded.
    static std::shared_ptr<AvestLibrary> Acquire();
    // Users of the loaded library right now (0 when not loaded).
    static long Users();

    ~AvestLibrary();
    AvestLibrary(const AvestLibrary &) = delete;
    AvestLibrary &operator=(const AvestLibrary &) = delete;

    const AvestEntryPoints &api() const { return m_api; }

    // The result rule: 0 passes; anything else raises the library's own
    // description + " (" + step + ") " + (code - 0xE82A0100) as unsigned.
    void check(AvCmResult result, const char *step, AvCmHandle login = nullptr) const;
    // The description of a code as the library gives it (empty when none).
    QString errorText(AvCmResult code, AvCmHandle login) const;

    // Closes a handle; a null handle is left alone.
    void close(AvCmHandle handle) const;

    // The signed message of content made under an open login. When
    // onAttributeCert is given, the login's attribute certificates (attribute
    // 803) are attached and each is handed to it before it is closed.
    QByteArray signMessage(AvCmHandle login, const QByteArray &content,
                           const std::function<void(AvCmHandle)> &onAttributeCert = {}) const;

    // Merges one attribute certificate into a description: only one that
    // carries the attribute "1.3.6.1.4.1.40346.1" changes it.
    void mergeAttributeCertificate(AvCmHandle cert, TCertInfo &info) const;

    // A certificate attribute as bytes (size asked first).
    QByteArray certAttribute(AvCmHandle cert, std::uint32_t attribute, std::uint32_t index, const char *step1,
                             const char *step2) const;

private:
    AvestLibrary() = default;

    void *m_handle = nullptr;
    AvestEntryPoints m_api;
};

// Failure text of the library's own load step.
class AvestLoadError : public Error {
public:
    using Error::Error;
};

} // namespace tramelo
