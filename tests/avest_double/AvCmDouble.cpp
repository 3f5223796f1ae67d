// A stand-in for the vendor's message library, built only with the tests. It
// exports the entry points the signature facade resolves and behaves just
// enough like the library for the facade's call sites: result codes and their
// descriptions, enumerations with their end codes, attribute certificates,
// signing and verifying detached CMS messages with OpenSSL.
//
// Environment:
//   AVCM_DOUBLE_HOME  folder with key.pem (signing key), cert.der (its
//                     certificate) and attr/*.txt (attribute certificates:
//                     "oid=value" lines; a line "status=N" is the status
//                     AvCmVerifyCertStatus reports, 1 when absent)
//   AVCM_DOUBLE_FAIL  name of an entry point that fails with kTestFailure
//   AVCM_DOUBLE_LOG   file each call of note is appended to, one line each
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Result = std::uint32_t;
// Zero means success; every other value below is a failure code that describe() has a text for,
// and AvCmGetErrorInfo reports any other code as kBadData.
constexpr Result kOk = 0;
constexpr Result kBadSignature = 0xE82A0110u;
constexpr Result kTestFailure = 0xE82A0111u;
constexpr Result kBadHandle = 0xE82A0112u;
constexpr Result kBadData = 0xE82A0113u;
// kEnumEnd is returned by AvCmEnumGet once the items run out, while kNothingToEnumerate comes from
// AvCmOpenCertEnum when there are no items, in which case no enumeration handle is made.
constexpr Result kEnumEnd = 0xE82A0125u;
constexpr Result kNothingToEnumerate = 0xE82A0126u;

// The private attribute that carries attached attribute certificates in the
// messages this double writes (a UUID-based OID).
const char *const kAttrCertOid = "2.25.300845017917215395146553036658912373811";

using Lines = std::vector<std::pair<std::string, std::string>>;

// Every object handed out as a void* derives from Handle, and its kind tag lets as() check the
// type of an unknown pointer. The virtual destructor lets AvCmCloseHandle delete through a Handle*
// and still free the CMS or X509 a derived handle owns.
struct Handle {
    enum Kind { Login, Message, Signer, Cert, AttrCert, Enum } kind;
    explicit Handle(Kind k) : kind(k) {}
    virtual ~Handle() = default;
};

struct LoginH : Handle {
    LoginH() : Handle(Login) {}
};

// Owns its CMS structure. content is the signed data, kept apart because the signature is
// detached, so verifying needs it set again through AvCmOpenMsg or AvCmSetMsgContent.
struct MessageH : Handle {
    MessageH() : Handle(Message) {}
    ~MessageH() override { CMS_ContentInfo_free(cms); }
    std::string content;
    std::vector<std::string> attached; // attribute certificates, as text
    CMS_ContentInfo *cms = nullptr;    // the signed message, once there is one
};

// Refers to one signer of a message without owning it. The message can be closed first, which is
// why users check g_handles for message before following it.
struct SignerH : Handle {
    SignerH() : Handle(Signer) {}
    MessageH *message = nullptr;
    int index = 0;
};

struct CertH : Handle {
    CertH() : Handle(Cert) {}
    ~CertH() override { X509_free(cert); }
    X509 *cert = nullptr;
};

struct AttrCertH : Handle {
    AttrCertH() : Handle(AttrCert) {}
    std::string text;
};

// Holds copies of the attribute certificate texts. next is the index AvCmEnumGet hands out next.
struct EnumH : Handle {
    EnumH() : Handle(Enum) {}
    std::vector<std::string> items;
    size_t next = 0;
};

// g_mutex serializes the exported calls. g_handles holds every live handle, so a closed, unknown
// or foreign pointer is rejected instead of being used.
std::mutex g_mutex;
std::set<Handle *> g_handles;

// Registers a new handle of type T. It does no locking of its own, so callers must already hold
// g_mutex; each caller here does so through GUARD.
template <class T>
T *make()
{
    auto *h = new T;
    g_handles.insert(h);
    return h;
}

template <class T>
T *as(void *p, Handle::Kind kind)
{
    auto *h = static_cast<Handle *>(p);
    // Null when the pointer is not a live handle or is of another kind. Callers turn that into
    // kBadHandle.
    return g_handles.count(h) && h->kind == kind ? static_cast<T *>(h) : nullptr;
}

std::string env(const char *name)
{
    const char *v = std::getenv(name);
    return v ? v : "";
}

// With AVCM_DOUBLE_LOG unset or empty nothing is written. Otherwise the file is reopened in append
// mode on each call, so lines from successive calls build up in order.
void log(const std::string &line)
{
    const std::string path = env("AVCM_DOUBLE_LOG");
    if (path.empty())
        return;
    std::ofstream(path, std::ios::app | std::ios::binary) << line << '\n';
}

// Compares the exact entry point name. With the variable unset, env() gives an empty string, which
// matches no name passed here.
bool failing(const char *fn)
{
    return env("AVCM_DOUBLE_FAIL") == fn;
}

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits text into name=value pairs at the first '='. For "a=b=c\r" the pair is ("a", "b=c"). A
// trailing CR is dropped, and lines without '=' are skipped.
Lines linesOf(const std::string &text)
{
    Lines out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            out.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return out;
}

// The same pairs with every "status" line removed. For "status=2\nA=1\nB=2" index 0 is A and index
// 1 is B; the status only reaches AvCmVerifyCertStatus.
Lines attributesOf(const std::string &text)
{
    Lines all = linesOf(text);
    all.erase(std::remove_if(all.begin(), all.end(), [](const auto &l) { return l.first == "status"; }), all.end());
    return all;
}

// Copies bytes out the library's way: without a buffer only the size.
Result give(const std::string &bytes, void *buffer, std::uint32_t *size)
{
    if (!size)
        return kBadData;
    // A size query: with four bytes to give and a null buffer, *size becomes 4 and kOk is
    // returned. The caller then allocates and calls again.
    if (!buffer) {
        *size = std::uint32_t(bytes.size());
        return kOk;
    }
    // A buffer smaller than the bytes fails with kBadData and leaves *size untouched, so it does
    // not report the size needed.
    if (*size < bytes.size())
        return kBadData;
    std::memcpy(buffer, bytes.data(), bytes.size());
    *size = std::uint32_t(bytes.size());
    return kOk;
}

// Reads every *.txt file in AVCM_DOUBLE_HOME/attr. A missing folder gives an empty list.
std::vector<std::string> storeAttributeCerts()
{
    std::vector<std::string> names;
    const std::string dir = env("AVCM_DOUBLE_HOME") + "/attr";
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0)
                names.push_back(n);
        }
        closedir(d);
    }
    // Sorting by file name makes the enumeration order stable and independent of the order readdir
    // returns.
    std::sort(names.begin(), names.end());
    std::vector<std::string> texts;
    for (const std::string &n : names)
        texts.push_back(readAll(dir + "/" + n));
    return texts;
}

// Null when the message has no CMS yet or index is past the last signer.
CMS_SignerInfo *signerOf(MessageH *m, int index)
{
    STACK_OF(CMS_SignerInfo) *sis = m->cms ? CMS_get0_SignerInfos(m->cms) : nullptr;
    return sis && index < sk_CMS_SignerInfo_num(sis) ? sk_CMS_SignerInfo_value(sis, index) : nullptr;
}

// Only the first signer's unsigned attributes are searched. Each octet string under kAttrCertOid
// yields one text, in the order the attributes appear.
std::vector<std::string> messageAttributeCerts(MessageH *m)
{
    std::vector<std::string> out;
    CMS_SignerInfo *si = signerOf(m, 0);
    if (!si)
        return out;
    ASN1_OBJECT *oid = OBJ_txt2obj(kAttrCertOid, 1);
    // Passing the previous position as lastpos makes each call find the next attribute with this
    // OID, until it returns a negative value.
    for (int i = CMS_unsigned_get_attr_by_OBJ(si, oid, -1); i >= 0; i = CMS_unsigned_get_attr_by_OBJ(si, oid, i)) {
        const ASN1_TYPE *v = X509_ATTRIBUTE_get0_type(CMS_unsigned_get_attr(si, i), 0);
        if (v && v->type == V_ASN1_OCTET_STRING)
            out.emplace_back(reinterpret_cast<const char *>(ASN1_STRING_get0_data(v->value.octet_string)),
                             size_t(ASN1_STRING_length(v->value.octet_string)));
    }
    ASN1_OBJECT_free(oid);
    return out;
}

const char *describe(Result code)
{
    switch (code) {
    case kBadSignature:
        return "Подпись не верна";
    case kTestFailure:
        return "Сбой по требованию теста";
    case kBadHandle:
        return "Неверный дескриптор";
    case kBadData:
        return "Неверные данные";
    case kEnumEnd:
        return "Больше нет элементов";
    case kNothingToEnumerate:
        return "Нет элементов";
    default:
        return nullptr;
    }
}

} // namespace

#define AVCM_EXPORT extern "C" __attribute__((visibility("default")))
// The lock_guard lives until the enclosing function returns, so the whole call is serialized. When
// AVCM_DOUBLE_FAIL names fn, the call returns kTestFailure before touching any handle.
#define GUARD(fn)                                                                                                    \
    std::lock_guard lock(g_mutex);                                                                                   \
    if (failing(fn))                                                                                                 \
    return kTestFailure

// Unlocked and not subject to AVCM_DOUBLE_FAIL, so error texts can still be read after a forced
// failure.
AVCM_EXPORT Result AvCmGetErrorInfo(void *, Result code, std::uint32_t, char *buffer, std::uint32_t *length,
                                    std::uint32_t)
{
    const char *text = describe(code);
    if (!text || !length)
        return kBadData;
    // The terminating NUL is counted. A size query therefore reports strlen + 1, and the copied
    // text ends with NUL.
    const std::string t(text, std::strlen(text) + 1);
    return give(t, buffer, length);
}

AVCM_EXPORT Result AvCmInit(std::uint32_t flags)
{
    GUARD("AvCmInit");
    // With flags 2 the log line also counts the handles still registered. This lets a test see
    // handles that were never closed.
    log("AvCmInit " + std::to_string(flags) + (flags == 2 ? " open=" + std::to_string(g_handles.size()) : ""));
    return kOk;
}

// Frees a handle of any kind, including LoginH. It bypasses GUARD's failure switch, so cleanup
// cannot be made to fail.
AVCM_EXPORT Result AvCmCloseHandle(void *h, std::uint32_t)
{
    std::lock_guard lock(g_mutex);
    auto *handle = static_cast<Handle *>(h);
    if (!g_handles.erase(handle))
        return kBadHandle;
    delete handle;
    return kOk;
}

AVCM_EXPORT Result AvCmLogin(const void *, const void *, void **out, std::uint32_t flags)
{
    GUARD("AvCmLogin");
    log("AvCmLogin " + std::to_string(flags));
    *out = make<LoginH>();
    return kOk;
}

AVCM_EXPORT Result AvCmLogout(void *h, std::uint32_t)
{
    std::lock_guard lock(g_mutex);
    auto *login = as<LoginH>(h, Handle::Login);
    if (!login)
        return kBadHandle;
    g_handles.erase(login);
    delete login;
    log("AvCmLogout");
    return kOk;
}

// With flags 0x200 data is DER of a signed CMS message to be read back. Any other flags take data
// as the content to sign.
AVCM_EXPORT Result AvCmOpenMsg(void *login, const void *data, std::uint32_t size, void **out, std::uint32_t flags)
{
    GUARD("AvCmOpenMsg");
    if (!as<LoginH>(login, Handle::Login))
        return kBadHandle;
    auto *m = make<MessageH>();
    if (flags == 0x200) {
        const auto *p = static_cast<const unsigned char *>(data);
        m->cms = d2i_CMS_ContentInfo(nullptr, &p, long(size));
        // A failed parse removes and deletes the half-made handle so nothing dangling stays
        // registered. Clearing OpenSSL's error queue keeps this failure from showing up in later
        // calls.
        if (!m->cms) {
            ERR_clear_error();
            g_handles.erase(m);
            delete m;
            return kBadData;
        }
    } else {
        m->content.assign(static_cast<const char *>(data), size);
    }
    *out = m;
    return kOk;
}

AVCM_EXPORT Result AvCmSetMsgContent(void *msg, const void *data, std::uint32_t size)
{
    GUARD("AvCmSetMsgContent");
    auto *m = as<MessageH>(msg, Handle::Message);
    if (!m)
        return kBadHandle;
    m->content.assign(static_cast<const char *>(data), size);
    return kOk;
}

AVCM_EXPORT Result AvCmMsgSetAttribute(void *msg, std::uint32_t attribute, void *value, std::uint32_t,
                                       std::uint32_t, std::uint32_t)
{
    GUARD("AvCmMsgSetAttribute");
    auto *m = as<MessageH>(msg, Handle::Message);
    auto *a = as<AttrCertH>(value, Handle::AttrCert);
    // Only attribute 803 is accepted. The attribute certificate's text is copied, so its handle
    // may be closed before signing.
    if (!m || !a || attribute != 803)
        return kBadHandle;
    m->attached.push_back(a->text);
    return kOk;
}

AVCM_EXPORT Result AvCmMsgSign(void *msg, std::uint32_t)
{
    GUARD("AvCmMsgSign");
    auto *m = as<MessageH>(msg, Handle::Message);
    if (!m)
        return kBadHandle;
    // The key and certificate are read from AVCM_DOUBLE_HOME on each signing. If either is missing
    // or unreadable the result stays kBadData and any earlier signature is kept.
    const std::string home = env("AVCM_DOUBLE_HOME");
    const std::string keyPem = readAll(home + "/key.pem");
    const std::string certDer = readAll(home + "/cert.der");
    BIO *kb = BIO_new_mem_buf(keyPem.data(), int(keyPem.size()));
    EVP_PKEY *key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
    BIO_free(kb);
    const auto *p = reinterpret_cast<const unsigned char *>(certDer.data());
    X509 *cert = d2i_X509(nullptr, &p, long(certDer.size()));
    Result r = kBadData;
    if (key && cert) {
        BIO *in = BIO_new_mem_buf(m->content.data(), int(m->content.size()));
        // CMS_PARTIAL lets the signer be added before CMS_final. CMS_DETACHED leaves the content
        // out of the message. No CMS_NOCERTS means the signer's certificate is embedded, which
        // AvCmFindCertBySign relies on.
        const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL;
        CMS_ContentInfo *cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
        CMS_SignerInfo *si = CMS_add1_signer(cms, cert, key, EVP_sha256(), 0);
        if (si && CMS_final(cms, in, nullptr, flags) == 1) {
            ASN1_OBJECT *oid = OBJ_txt2obj(kAttrCertOid, 1);
            // Attached texts go in as unsigned attributes, one octet string each in attach order.
            // They fall outside the signature and can therefore be added after CMS_final. The add1
            // call copies s, so it is freed here.
            for (const std::string &a : m->attached) {
                ASN1_OCTET_STRING *s = ASN1_OCTET_STRING_new();
                ASN1_OCTET_STRING_set(s, reinterpret_cast<const unsigned char *>(a.data()), int(a.size()));
                CMS_unsigned_add1_attr_by_OBJ(si, oid, V_ASN1_OCTET_STRING, s, -1);
                ASN1_OCTET_STRING_free(s);
            }
            ASN1_OBJECT_free(oid);
            // A new signature replaces any earlier CMS. Nulling cms hands it over to the message,
            // making the free below a no-op on success.
            CMS_ContentInfo_free(m->cms);
            m->cms = cms;
            cms = nullptr;
            r = kOk;
        }
        CMS_ContentInfo_free(cms);
        BIO_free(in);
    }
    EVP_PKEY_free(key);
    X509_free(cert);
    ERR_clear_error();
    // Logged whether or not signing succeeded.
    log("AvCmMsgSign attached=" + std::to_string(m->attached.size()));
    return r;
}

// Needs a CMS, whether from AvCmMsgSign or from opening DER, otherwise kBadHandle. It returns the
// whole message as DER through give().
AVCM_EXPORT Result AvCmGetMsg(void *msg, void *buffer, std::uint32_t *size, std::uint32_t)
{
    GUARD("AvCmGetMsg");
    auto *m = as<MessageH>(msg, Handle::Message);
    if (!m || !m->cms)
        return kBadHandle;
    unsigned char *der = nullptr;
    const int n = i2d_CMS_ContentInfo(m->cms, &der);
    const std::string bytes(reinterpret_cast<char *>(der), n > 0 ? size_t(n) : 0);
    OPENSSL_free(der);
    return give(bytes, buffer, size);
}

// Only attribute 803 is supported. A login handle enumerates the files in the attr folder, and a
// message handle enumerates the certificates attached to its first signer.
AVCM_EXPORT Result AvCmOpenCertEnum(void *h, std::uint32_t, std::uint32_t attribute, void **out, std::uint32_t)
{
    GUARD("AvCmOpenCertEnum");
    if (attribute != 803)
        return kBadData;
    std::vector<std::string> items;
    if (as<LoginH>(h, Handle::Login))
        items = storeAttributeCerts();
    else if (auto *m = as<MessageH>(h, Handle::Message))
        items = messageAttributeCerts(m);
    else
        return kBadHandle;
    if (items.empty())
        return kNothingToEnumerate;
    auto *e = make<EnumH>();
    e->items = std::move(items);
    *out = e;
    return kOk;
}

// Flags 0x80 rewind to the first item. Each success registers a new AttrCertH the caller must
// close. With two items the calls give item 0, item 1, then kEnumEnd.
AVCM_EXPORT Result AvCmEnumGet(void *h, void **out, std::uint32_t flags)
{
    GUARD("AvCmEnumGet");
    auto *e = as<EnumH>(h, Handle::Enum);
    if (!e)
        return kBadHandle;
    if (flags == 0x80)
        e->next = 0;
    if (e->next >= e->items.size())
        return kEnumEnd;
    auto *a = make<AttrCertH>();
    a->text = e->items[e->next++];
    *out = a;
    return kOk;
}

// For a certificate handle only attribute 45 is served, as the certificate's DER. Attribute
// certificate handles are answered from their text without the status lines.
AVCM_EXPORT Result AvCmGetCertAttr(void *h, std::uint32_t attribute, std::uint32_t index, void *buffer,
                                   std::uint32_t *size, std::uint32_t)
{
    GUARD("AvCmGetCertAttr");
    if (auto *c = as<CertH>(h, Handle::Cert)) {
        if (attribute != 45)
            return kBadData;
        unsigned char *der = nullptr;
        const int n = i2d_X509(c->cert, &der);
        const std::string bytes(reinterpret_cast<char *>(der), n > 0 ? size_t(n) : 0);
        OPENSSL_free(der);
        return give(bytes, buffer, size);
    }
    auto *a = as<AttrCertH>(h, Handle::AttrCert);
    if (!a)
        return kBadHandle;
    const Lines attrs = attributesOf(a->text);
    // Attribute 804 gives the count as a four-byte integer in host byte order and ignores index.
    if (attribute == 804) {
        const std::uint32_t count = std::uint32_t(attrs.size());
        return give(std::string(reinterpret_cast<const char *>(&count), sizeof count), buffer, size);
    }
    // The index is checked before the name (4162) or value (4163) attributes are served. Each is
    // returned with a terminating NUL.
    if (index >= attrs.size())
        return kBadData;
    if (attribute == 4162)
        return give(attrs[index].first + '\0', buffer, size);
    if (attribute == 4163)
        return give(attrs[index].second + '\0', buffer, size);
    return kBadData;
}

// The status defaults to 1 when the text has no status line. When there are several, the last one
// wins, and a non-numeric value reads as 0.
AVCM_EXPORT Result AvCmVerifyCertStatus(void *h, std::uint32_t *status, std::uint32_t)
{
    GUARD("AvCmVerifyCertStatus");
    auto *a = as<AttrCertH>(h, Handle::AttrCert);
    if (!a || !status)
        return kBadHandle;
    *status = 1;
    for (const auto &[name, value] : linesOf(a->text))
        if (name == "status")
            *status = std::uint32_t(std::strtoul(value.c_str(), nullptr, 10));
    return kOk;
}

AVCM_EXPORT Result AvCmGetMsgParam(void *, std::uint32_t, std::uint32_t, void *, std::uint32_t *, std::uint32_t)
{
    return kBadData; // no call site of the facade asks for message parameters
}

AVCM_EXPORT Result AvCmGetMsgSign(void *msg, std::uint32_t index, void **out, std::uint32_t)
{
    GUARD("AvCmGetMsgSign");
    auto *m = as<MessageH>(msg, Handle::Message);
    if (!m)
        return kBadHandle;
    // An index past the last signer, or a message without a CMS, gives kBadData and no handle.
    if (!signerOf(m, int(index)))
        return kBadData;
    auto *s = make<SignerH>();
    s->message = m;
    s->index = int(index);
    *out = s;
    return kOk;
}

// Looks among the certificates embedded in the message for the one whose identifier matches the
// signer's.
AVCM_EXPORT Result AvCmFindCertBySign(void *sign, void **out, std::uint32_t)
{
    GUARD("AvCmFindCertBySign");
    auto *s = as<SignerH>(sign, Handle::Signer);
    if (!s || !g_handles.count(s->message))
        return kBadHandle;
    // CMS_get1_certs returns a new stack holding its own references. The found certificate gets an
    // extra reference before the stack is freed, and that reference then belongs to CertH.
    STACK_OF(X509) *certs = CMS_get1_certs(s->message->cms);
    CMS_SignerInfo *si = signerOf(s->message, s->index);
    X509 *found = nullptr;
    for (int i = 0; certs && i < sk_X509_num(certs) && !found; ++i)
        if (CMS_SignerInfo_cert_cmp(si, sk_X509_value(certs, i)) == 0)
            found = sk_X509_value(certs, i);
    if (found)
        X509_up_ref(found);
    sk_X509_pop_free(certs, X509_free);
    if (!found)
        return kBadData;
    auto *c = make<CertH>();
    c->cert = found;
    *out = c;
    return kOk;
}

// The certificate given is used as the only signer certificate (CMS_NOINTERN), and its chain is
// not checked, so no trust store is needed. The detached content is the message's stored content.
AVCM_EXPORT Result AvCmMsgVerifySign(void *msg, void *cert, std::uint32_t flags)
{
    GUARD("AvCmMsgVerifySign");
    auto *m = as<MessageH>(msg, Handle::Message);
    auto *c = as<CertH>(cert, Handle::Cert);
    if (!m || !c || !m->cms)
        return kBadHandle;
    log("AvCmMsgVerifySign " + std::to_string(flags));
    BIO *content = BIO_new_mem_buf(m->content.data(), int(m->content.size()));
    STACK_OF(X509) *signers = sk_X509_new_null();
    sk_X509_push(signers, c->cert);
    // Only sk_X509_free follows, not a pop_free, so the certificate stays owned by the CertH
    // handle.
    const int ok = CMS_verify(m->cms, signers, nullptr, content, nullptr,
                              CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY | CMS_NOINTERN);
    sk_X509_free(signers);
    BIO_free(content);
    ERR_clear_error();
    // Every verification failure, whatever its cause, is reported as kBadSignature.
    return ok == 1 ? kOk : kBadSignature;
}

AVCM_EXPORT Result AvCmGetSignAttr(void *sign, std::uint32_t attribute, std::uint32_t, void *buffer,
                                   std::uint32_t *size, std::uint32_t)
{
    GUARD("AvCmGetSignAttr");
    auto *s = as<SignerH>(sign, Handle::Signer);
    if (!s || !g_handles.count(s->message))
        return kBadHandle;
    if (attribute != 18)
        return kBadData;
    // Attribute 18 gives the raw signature bytes of this signer.
    const ASN1_OCTET_STRING *value = CMS_SignerInfo_get0_signature(signerOf(s->message, s->index));
    return give(std::string(reinterpret_cast<const char *>(ASN1_STRING_get0_data(value)),
                            size_t(ASN1_STRING_length(value))),
                buffer, size);
}

// Only kind 9 with non-empty data is accepted. The bytes are stored as a new .txt file in the attr
// folder, so later store enumerations include it.
AVCM_EXPORT Result AvCmImport(void *login, std::uint32_t kind, const void *data, std::uint32_t size, std::uint32_t,
                              std::uint32_t, void **)
{
    GUARD("AvCmImport");
    if (!as<LoginH>(login, Handle::Login))
        return kBadHandle;
    if (kind != 9 || !data || size == 0)
        return kBadData;
    const std::string dir = env("AVCM_DOUBLE_HOME") + "/attr";
    // The name comes from the count of .txt files already there. With two files present, this
    // writes imported-2.txt.
    const std::string path = dir + "/imported-" + std::to_string(storeAttributeCerts().size()) + ".txt";
    std::ofstream(path, std::ios::binary).write(static_cast<const char *>(data), size);
    log("AvCmImport " + std::to_string(size));
    return kOk;
}
