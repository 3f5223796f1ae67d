/*
 * Loads a vendor message library at run time and shares one instance across the process through a
 * counted global guarded by one mutex. Acquire loads the module, resolves every entry point and
 * initialises it, then hands out shared pointers whose deleter decrements the count; the last
 * release deletes the instance. Calls on the instance ask for a size first and then fetch the
 * data, turn non-zero results into exceptions through check, and close handles through HandleGuard
 * on every exit path. signMessage can attach attribute certificates, and mergeAttributeCertificate
 * rewrites a certificate description's subject lines from one such certificate.
 */
#include "signature/AvestLibrary.h"

#include "platform/DateTimeFields.h"
#include "platform/DynamicLibrary.h"

#include <QDate>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tramelo {

namespace {

// Guards every global below. It is not recursive, so nothing holding it may call a function that
// locks it again.
std::mutex g_mutex;
QString g_libraryName;
// The one loaded instance, or null; it exists exactly while g_users is above zero.
AvestLibrary *g_instance = nullptr;
long g_users = 0;

const QString kDefaultLibraryName = DynamicLibrary::fileName(QStringLiteral("AvCryptMail"));

// A handle closed when it goes out of scope.
class HandleGuard {
public:
    // Holds a reference to the handle variable, so it closes whatever the variable holds when the
    // guard is destroyed.
    HandleGuard(const AvestLibrary &lib, AvCmHandle &h) : m_lib(lib), m_h(h) {}
    ~HandleGuard() { m_lib.close(m_h); }
    HandleGuard(const HandleGuard &) = delete;
    HandleGuard &operator=(const HandleGuard &) = delete;

private:
    const AvestLibrary &m_lib;
    AvCmHandle &m_h;
};

// Cuts at the first NUL, so a zero-padded buffer yields only its text.
QString textOf(const QByteArray &bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul >= 0 ? bytes.left(nul) : bytes);
}

// The instance is deleted, and its module unloaded, under the lock, so a concurrent Acquire either
// finds it alive or loads anew.
void release()
{
    std::lock_guard lock(g_mutex);
    if (--g_users == 0) {
        delete g_instance;
        g_instance = nullptr;
    }
}

} // namespace

// Precedence: a name set by SetLibraryName, then the TRAMELO_AVEST_LIBRARY environment variable,
// then the platform file name of AvCryptMail.
QString AvestLibrary::LibraryName()
{
    std::lock_guard lock(g_mutex);
    if (!g_libraryName.isEmpty())
        return g_libraryName;
    const QString env = qEnvironmentVariable("TRAMELO_AVEST_LIBRARY");
    return env.isEmpty() ? kDefaultLibraryName : env;
}

void AvestLibrary::SetLibraryName(const QString &name)
{
    std::lock_guard lock(g_mutex);
    g_libraryName = name;
}

long AvestLibrary::Users()
{
    std::lock_guard lock(g_mutex);
    return g_users;
}

// LibraryName is called before locking because it takes the same mutex. Only a call that finds no
// instance loads the module, and the name matters only then.
std::shared_ptr<AvestLibrary> AvestLibrary::Acquire()
{
    const QString name = LibraryName();
    std::lock_guard lock(g_mutex);
    if (!g_instance) {
        DynamicLibrary::Failure failure;
        int code = 0;
        void *handle = DynamicLibrary::open(name, &failure, &code);
        if (!handle) {
            // A missing module (or one of its dependencies) is the normal case.
            if (failure == DynamicLibrary::Failure::NotFound)
                return nullptr;
            throw AvestLoadError(QStringLiteral("сбой при обращении к AvestCSP : код ошибки %1").arg(code));
        }
        AvestEntryPoints api;
        bool complete = true;
        // Every symbol is looked up even after one is missing; complete ends false if any lookup
        // gave null.
        const auto resolve = [&](auto &fn, const char *symbol) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(DynamicLibrary::symbol(handle, symbol));
            complete = complete && fn;
        };
        resolve(api.AvCmGetErrorInfo, "AvCmGetErrorInfo");
        resolve(api.AvCmCloseHandle, "AvCmCloseHandle");
        resolve(api.AvCmInit, "AvCmInit");
        resolve(api.AvCmLogin, "AvCmLogin");
        resolve(api.AvCmLogout, "AvCmLogout");
        resolve(api.AvCmOpenMsg, "AvCmOpenMsg");
        resolve(api.AvCmMsgSetAttribute, "AvCmMsgSetAttribute");
        resolve(api.AvCmMsgSign, "AvCmMsgSign");
        resolve(api.AvCmGetMsg, "AvCmGetMsg");
        resolve(api.AvCmOpenCertEnum, "AvCmOpenCertEnum");
        resolve(api.AvCmGetCertAttr, "AvCmGetCertAttr");
        resolve(api.AvCmVerifyCertStatus, "AvCmVerifyCertStatus");
        resolve(api.AvCmEnumGet, "AvCmEnumGet");
        resolve(api.AvCmGetMsgParam, "AvCmGetMsgParam");
        resolve(api.AvCmGetMsgSign, "AvCmGetMsgSign");
        resolve(api.AvCmFindCertBySign, "AvCmFindCertBySign");
        resolve(api.AvCmMsgVerifySign, "AvCmMsgVerifySign");
        resolve(api.AvCmGetSignAttr, "AvCmGetSignAttr");
        resolve(api.AvCmSetMsgContent, "AvCmSetMsgContent");
        resolve(api.AvCmImport, "AvCmImport");
        // Missing entry points or a failed initialisation: as if not installed.
        if (!complete || api.AvCmInit(1) != 0) {
            // complete is tested first, so AvCmInit is not called through a null pointer. The
            // module is closed again, so a rejected load leaves nothing loaded.
            DynamicLibrary::close(handle);
            return nullptr;
        }
        g_instance = new AvestLibrary;
        g_instance->m_handle = handle;
        g_instance->m_api = api;
    }
    ++g_users;
    // The deleter ignores its pointer and calls release, so each returned pointer balances the
    // increment above.
    return std::shared_ptr<AvestLibrary>(g_instance, [](AvestLibrary *) { release(); });
}

// Reached only from release, under the global lock; AvCmInit(2) runs while the module is still
// loaded.
AvestLibrary::~AvestLibrary()
{
    m_api.AvCmInit(2);
    DynamicLibrary::close(m_handle);
}

// The first call asks for the length with a null buffer. A failure, a length of zero, or more than
// 1u<<20 (1,048,576) bytes gives an empty text. The result is cut to the length reported by the
// second call, then at the first NUL.
QString AvestLibrary::errorText(AvCmResult code, AvCmHandle login) const
{
    std::uint32_t length = 0;
    if (m_api.AvCmGetErrorInfo(login, code, 1, nullptr, &length, 8) != 0 || length == 0 || length > (1u << 20))
        return {};
    QByteArray buffer(qsizetype(length), '\0');
    if (m_api.AvCmGetErrorInfo(login, code, 1, buffer.data(), &length, 8) != 0)
        return {};
    buffer.truncate(qsizetype(std::min<std::uint32_t>(length, std::uint32_t(buffer.size()))));
    return textOf(buffer);
}

// Example: result 0xE82A0126 at step "AvCmOpenCertEnumAttr" raises "<description>
// (AvCmOpenCertEnumAttr) 38", since 0xE82A0126 - 0xE82A0100 = 0x26 = 38.
void AvestLibrary::check(AvCmResult result, const char *step, AvCmHandle login) const
{
    if (result == 0)
        return;
    throw Error(errorText(result, login) + QStringLiteral(" (") + QString::fromLatin1(step) + QStringLiteral(") ")
                + QString::number(std::uint32_t(result - AvCm::kErrorBase)));
}

void AvestLibrary::close(AvCmHandle handle) const
{
    if (handle)
        m_api.AvCmCloseHandle(handle, 0);
}

// Any exception from check unwinds the guards, which close the enumeration before the message.
QByteArray AvestLibrary::signMessage(AvCmHandle login, const QByteArray &content,
                                     const std::function<void(AvCmHandle)> &onAttributeCert) const
{
    AvCmHandle message = nullptr;
    check(m_api.AvCmOpenMsg(login, content.constData(), std::uint32_t(content.size()), &message, 0x100), "AvCmOpenMsg",
          login);
    HandleGuard messageGuard(*this, message);
    if (onAttributeCert) {
        AvCmHandle enumeration = nullptr;
        const AvCmResult opened =
            m_api.AvCmOpenCertEnum(login, 1, AvCm::kAttrAttributeCert, &enumeration, 0x8000);
        // kNothingToEnumerate means the login has no attribute certificates, and signing proceeds
        // without them.
        if (opened != AvCm::kNothingToEnumerate) {
            check(opened, "AvCmOpenCertEnumAttr", login);
            HandleGuard enumerationGuard(*this, enumeration);
            AvCmHandle item = nullptr;
            // Flag 0x80 fetches the first item and 0x40 each next one; the loop ends at kEnumEnd,
            // and any other non-zero result throws.
            AvCmResult got = m_api.AvCmEnumGet(enumeration, &item, 0x80);
            while (got != AvCm::kEnumEnd) {
                check(got, "AvCmEnumGetAttr", login);
                {
                    // Closes this item only, before the next one is fetched into the same variable.
                    HandleGuard itemGuard(*this, item);
                    // The callback must not keep the item: it is closed at the end of this block.
                    check(m_api.AvCmMsgSetAttribute(message, AvCm::kAttrAttributeCert, item, 0, 0, 0),
                          "AvCmMsgSetAttribute", login);
                    onAttributeCert(item);
                }
                // Cleared so the variable never holds a closed handle should the next fetch leave
                // it unwritten.
                item = nullptr;
                got = m_api.AvCmEnumGet(enumeration, &item, 0x40);
            }
        }
    }
    check(m_api.AvCmMsgSign(message, 0x2100000), "AvCmMsgSign", login);
    std::uint32_t size = 0;
    // A call with a null buffer gives the size; the filled result is cut to the size reported,
    // never beyond the buffer.
    check(m_api.AvCmGetMsg(message, nullptr, &size, 0x2000), "AvCmGetMsg1", login);
    QByteArray out(qsizetype(size), '\0');
    check(m_api.AvCmGetMsg(message, out.data(), &size, 0x2000), "AvCmGetMsg2", login);
    out.truncate(qsizetype(std::min<std::uint32_t>(size, std::uint32_t(out.size()))));
    return out;
}

// No login is passed to check, so error descriptions are asked for without one.
QByteArray AvestLibrary::certAttribute(AvCmHandle cert, std::uint32_t attribute, std::uint32_t index,
                                       const char *step1, const char *step2) const
{
    std::uint32_t size = 0;
    check(m_api.AvCmGetCertAttr(cert, attribute, index, nullptr, &size, 0), step1);
    QByteArray out(qsizetype(size), '\0');
    check(m_api.AvCmGetCertAttr(cert, attribute, index, out.data(), &size, 0), step2);
    out.truncate(qsizetype(std::min<std::uint32_t>(size, std::uint32_t(out.size()))));
    return out;
}

namespace {

// Removes the line named oid (up to and including its CR LF, or to the end).
void removeLine(QString &text, const QString &oid)
{
    // Example: text "A=1\r\nB=2\r\nC=3" and oid "B": "\r\nB=" is found at 3, at becomes 5, end is
    // 8, and 5 characters go, leaving "A=1\r\nC=3". Only the first match is removed.
    const QString head = oid + QLatin1Char('=');
    qsizetype at = text.startsWith(head) ? 0 : text.indexOf(QStringLiteral("\r\n") + head);
    if (at < 0)
        return;
    if (at > 0)
        at += 2;
    const qsizetype end = text.indexOf(QStringLiteral("\r\n"), at);
    text.remove(at, end < 0 ? text.size() - at : end + 2 - at);
}

} // namespace

void AvestLibrary::mergeAttributeCertificate(AvCmHandle cert, TCertInfo &info) const
{
    const QByteArray countBytes = certAttribute(cert, AvCm::kAttrCount, 0, "AvCmGetCertAttrAVCM_ATTR_COUNT1",
                                                "AvCmGetCertAttrAVCM_ATTR_COUNT2");
    std::uint32_t count = 0;
    // Copies at most the first four bytes, in host byte order. An empty attribute leaves the count
    // at 0, and nothing is merged.
    std::memcpy(&count, countBytes.constData(), size_t(std::min<qsizetype>(countBytes.size(), sizeof count)));
    const auto oidAt = [&](std::uint32_t i) {
        return textOf(certAttribute(cert, AvCm::kAttrOid, i, "AvCmGetCertAttrAVCM_ATTR_OID1",
                                    "AvCmGetCertAttrAVCM_ATTR_OID2"));
    };
    bool ours = false;
    for (std::uint32_t i = 0; i < count && !ours; ++i)
        ours = oidAt(i) == QLatin1String("1.3.6.1.4.1.40346.1");
    if (!ours)
        return;

    static const char *const addressOids[] = {"2.5.4.17", "2.5.4.6", "2.5.4.8", "2.5.4.7", "2.5.4.9"};
    static const char *const dateOids[] = {"1.3.6.1.4.1.12156.2.2.2.3", "1.3.6.1.4.1.12156.2.2.2.4",
                                           "1.3.6.1.4.1.12156.2.2.2.5"};
    static const std::pair<const char *, const char *> incorporation[] = {
        {"1.2.643.6.3.1.2.1", "Юридическое лицо"},
        {"1.2.643.6.3.1.2.2", "Физическое лицо"},
        {"1.2.643.6.3.1.2.3", "Индивидуальный предприниматель"},
    };
    QString subject = info.SubjectString;
    bool addressRemoved = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        QString oid = oidAt(i);
        QString value = textOf(certAttribute(cert, AvCm::kAttrAsString, i, "AvCmGetCertAttrAVCM_ATTR_AS_STRING1",
                                             "AvCmGetCertAttrAVCM_ATTR_AS_STRING2"));
        // The first address attribute strips all five address lines at once, so the old address
        // cannot mix with the certificate's. The flag keeps later address attributes from removing
        // lines just added.
        if (!addressRemoved
            && std::any_of(std::begin(addressOids), std::end(addressOids),
                           [&](const char *a) { return oid == QLatin1String(a); })) {
            addressRemoved = true;
            for (const char *a : addressOids)
                removeLine(subject, QString::fromLatin1(a));
        }
        // Example: a value containing "1.2.643.6.3.1.2.3=" becomes name 1.2.643.6.3.1.2.3 with
        // text "Индивидуальный предприниматель", which MapCertOID then files under
        // 1.2.643.6.3.1.2.1.
        if (oid == QLatin1String("2.5.29.37")) {
            for (const auto &[form, text] : incorporation) {
                if (value.contains(QString::fromLatin1(form) + QLatin1Char('='))) {
                    oid = QString::fromLatin1(form);
                    value = QString::fromUtf8(text);
                    break;
                }
            }
        }
        // Dates are matched after mapping, so vendor names that map to a date name are converted
        // too; text not in dd.MM.yyyy form stays as it is.
        const QString mapped = MapCertOID(oid);
        if (!value.isEmpty()
            && std::any_of(std::begin(dateOids), std::end(dateOids),
                           [&](const char *d) { return mapped == QLatin1String(d); })) {
            const QDate date = QDate::fromString(value.trimmed(), QStringLiteral("dd.MM.yyyy"));
            if (date.isValid())
                value = QString::number(qint64(dateTimeToDays(dateTimeFields(date))));
        }
        // An existing line of that name is removed, so the attribute's line replaces it at the
        // end.
        removeLine(subject, mapped);
        if (!mapped.isEmpty() || !value.isEmpty()) {
            // Keep the appended line apart from the last one.
            if (!subject.isEmpty() && !subject.endsWith(QStringLiteral("\r\n")))
                subject += QStringLiteral("\r\n");
            subject += mapped + QLatin1Char('=') + value + QStringLiteral("\r\n");
        }
    }
    info.SubjectString = subject;
    // SubjectOID is rebuilt from the merged text, skipping empty lines.
    info.SubjectOID = subject.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

} // namespace tramelo
