#include "platform/KeyStore.h"

#include "platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tramelo {

namespace {

std::mutex g_locationMutex;
QString g_location;
KeyStorePasswordPrompt g_prompt;

const QString kProviderFile = QStringLiteral("provider.ini");
const QString kContainerFile = QStringLiteral("container.ini");
const QString kKeyFile = QStringLiteral("key.pem");
const QString kCertFile = QStringLiteral("cert.der");

[[noreturn]] void fail(int code, const QString &detail)
{
    ERR_clear_error();
    throw KeyStoreError(code, detail);
}

// "Name=value" lines in UTF-8; the first '=' splits.
QMap<QString, QString> readProps(const QString &path)
{
    QMap<QString, QString> props;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return props;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            props.insert(line.left(eq).trimmed(), line.mid(eq + 1));
    }
    return props;
}

void writeFile(const QString &path, const QByteArray &data, bool secret = false)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        fail(KeyStoreCode::NTE_FAIL, QStringLiteral("Не удалось записать %1").arg(path));
    if (secret)
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(data);
    if (!f.commit())
        fail(KeyStoreCode::NTE_FAIL, QStringLiteral("Не удалось записать %1").arg(path));
}

void writeProps(const QString &path, const std::vector<std::pair<QString, QString>> &props)
{
    QByteArray out;
    for (const auto &[name, value] : props)
        out += name.toUtf8() + '=' + value.toUtf8() + '\n';
    writeFile(path, out);
}

// A name kept in a one-line file: no line breaks or other control characters.
void checkName(const QString &name, const char *what)
{
    if (name.trimmed().isEmpty()
        || std::any_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        fail(KeyStoreCode::NTE_BAD_DATA, QStringLiteral("Недопустимое имя (%1)").arg(QLatin1String(what)));
}

// Numbered entries of a folder ("000001", "000002" ...), in number order.
QStringList numbered(const QString &folder, const QString &suffix = {})
{
    QStringList out;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString stem = suffix.isEmpty() ? name : (name.endsWith(suffix) ? name.chopped(suffix.size()) : QString());
        if (stem.size() == 6 && std::all_of(stem.begin(), stem.end(), [](QChar c) { return c.isDigit(); }))
            out << stem;
    }
    return out;
}

QString nextNumber(const QStringList &taken)
{
    const int last = taken.isEmpty() ? 0 : taken.last().toInt();
    return QStringLiteral("%1").arg(last + 1, 6, 10, QLatin1Char('0'));
}

// The container of that name among a provider's numbered folders; empty when none.
QString containerIn(const QString &providerFolder, const QString &containerName)
{
    for (const QString &n : numbered(providerFolder)) {
        const QString path = providerFolder + QLatin1Char('/') + n;
        if (readProps(path + QLatin1Char('/') + kContainerFile)
                .value(QStringLiteral("Name"))
                .compare(containerName, Qt::CaseInsensitive)
            == 0)
            return path;
    }
    return {};
}

// Signature key (2) unless the exchange key (1) is named.
int keySpecOf(int spec)
{
    return spec == 1 ? 1 : 2;
}

int passwordCallback(char *buf, int size, int, void *u)
{
    const auto *password = static_cast<const QByteArray *>(u);
    if (password->isEmpty() || password->size() > size)
        return 0;
    std::memcpy(buf, password->constData(), size_t(password->size()));
    return int(password->size());
}

} // namespace

KeyStore::KeyStore(const QString &root) : m_root(root) {}

QString KeyStore::Location()
{
    {
        std::lock_guard lock(g_locationMutex);
        if (!g_location.isEmpty())
            return g_location;
    }
    const QString env = qEnvironmentVariable("TRAMELO_KEYSTORE");
    return env.isEmpty() ? DefaultLocation() : env;
}

void KeyStore::SetLocation(const QString &root)
{
    std::lock_guard lock(g_locationMutex);
    g_location = root;
}

void KeyStore::SetPasswordPrompt(KeyStorePasswordPrompt prompt)
{
    std::lock_guard lock(g_locationMutex);
    g_prompt = std::move(prompt);
}

QString KeyStore::DefaultLocation()
{
    return UserFolders::programRoamingData() + QStringLiteral("/keystore");
}

std::vector<KeyStoreProvider> KeyStore::Providers() const
{
    std::vector<KeyStoreProvider> out;
    const QString base = m_root + QStringLiteral("/providers/");
    for (const QString &n : numbered(base)) {
        const auto props = readProps(base + n + QLatin1Char('/') + kProviderFile);
        bool ok = false;
        const int type = props.value(QStringLiteral("Type")).toInt(&ok);
        if (ok && !props.value(QStringLiteral("Name")).isEmpty())
            out.push_back({props.value(QStringLiteral("Name")), type});
    }
    std::stable_sort(out.begin(), out.end(), [](const KeyStoreProvider &a, const KeyStoreProvider &b) {
        return a.Type != b.Type ? a.Type < b.Type : a.Name < b.Name;
    });
    return out;
}

KeyStoreProvider KeyStore::DefaultProvider(int type) const
{
    for (const KeyStoreProvider &p : Providers())
        if (p.Type == type)
            return p;
    fail(KeyStoreCode::NTE_BAD_PROV_TYPE, QStringLiteral("Нет криптопровайдера типа %1").arg(type));
}

QString KeyStore::providerFolder(const QString &providerName) const
{
    const QString base = m_root + QStringLiteral("/providers/");
    for (const QString &n : numbered(base)) {
        const auto props = readProps(base + n + QLatin1Char('/') + kProviderFile);
        if (props.value(QStringLiteral("Name")).compare(providerName, Qt::CaseInsensitive) == 0)
            return base + n;
    }
    return {};
}

void KeyStore::AddProvider(const QString &name, int type)
{
    checkName(name, "provider");
    if (!providerFolder(name).isEmpty())
        return;
    const QString base = m_root + QStringLiteral("/providers/");
    const QString folder = base + nextNumber(numbered(base));
    if (!QDir().mkpath(folder))
        fail(KeyStoreCode::NTE_FAIL, QStringLiteral("Не удалось создать %1").arg(folder));
    writeProps(folder + QLatin1Char('/') + kProviderFile,
               {{QStringLiteral("Name"), name}, {QStringLiteral("Type"), QString::number(type)}});
}

QString KeyStore::installedProviderFolder(const QString &providerName) const
{
    const QString folder = providerFolder(providerName);
    if (folder.isEmpty())
        fail(KeyStoreCode::NTE_KEYSET_NOT_DEF, QStringLiteral("Криптопровайдер \"%1\" не установлен").arg(providerName));
    return folder;
}

QString KeyStore::existingContainerFolder(const QString &providerName, const QString &containerName) const
{
    const QString path = containerIn(installedProviderFolder(providerName), containerName);
    if (path.isEmpty())
        fail(KeyStoreCode::NTE_BAD_KEYSET, QStringLiteral("Контейнер \"%1\" не найден").arg(containerName));
    return path;
}

QStringList KeyStore::Containers(const QString &providerName) const
{
    const QString folder = installedProviderFolder(providerName);
    QStringList out;
    for (const QString &n : numbered(folder)) {
        const QString name = readProps(folder + QLatin1Char('/') + n + QLatin1Char('/') + kContainerFile)
                                 .value(QStringLiteral("Name"));
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

KeyStoreContainer KeyStore::OpenContainer(const QString &providerName, const QString &containerName) const
{
    const QString path = existingContainerFolder(providerName, containerName);
    const auto props = readProps(path + QLatin1Char('/') + kContainerFile);
    // The provider's folder is the container's parent.
    const auto providerProps = readProps(path.left(path.lastIndexOf(QLatin1Char('/'))) + QLatin1Char('/') + kProviderFile);
    KeyStoreContainer c;
    c.Name = props.value(QStringLiteral("Name"));
    c.ProviderName = providerProps.value(QStringLiteral("Name"));
    c.ProviderType = providerProps.value(QStringLiteral("Type")).toInt();
    c.KeySpec = keySpecOf(props.value(QStringLiteral("KeySpec")).toInt());
    QFile cert(path + QLatin1Char('/') + kCertFile);
    if (cert.open(QIODevice::ReadOnly))
        c.CertDer = cert.readAll();
    return c;
}

std::shared_ptr<EVP_PKEY> KeyStore::PrivateKey(const QString &providerName, const QString &containerName,
                                               const QByteArray &password) const
{
    QFile f(existingContainerFolder(providerName, containerName) + QLatin1Char('/') + kKeyFile);
    if (!f.open(QIODevice::ReadOnly))
        fail(KeyStoreCode::NTE_NO_KEY, QStringLiteral("В контейнере нет ключа"));
    const QByteArray pem = f.readAll();
    // The store writes keys encrypted only: a key in the clear was put there
    // by something else, and would sign for anyone without a password.
    if (!pem.contains("-----BEGIN ENCRYPTED PRIVATE KEY-----"))
        fail(KeyStoreCode::NTE_BAD_DATA, QStringLiteral("Ключ контейнера хранится без шифрования"));
    QByteArray pass = password;
    if (pass.isEmpty()) {
        KeyStorePasswordPrompt prompt;
        {
            std::lock_guard lock(g_locationMutex);
            prompt = g_prompt;
        }
        if (prompt && !prompt(containerName, pass))
            fail(KeyStoreCode::SCARD_W_CANCELLED_BY_USER, QStringLiteral("Ввод пароля отменен"));
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    EVP_PKEY *key = PEM_read_bio_PrivateKey(bio.get(), nullptr, passwordCallback, &pass);
    if (!key)
        fail(KeyStoreCode::SCARD_W_WRONG_CHV, QStringLiteral("Неверный пароль контейнера"));
    return {key, EVP_PKEY_free};
}

void KeyStore::CreateContainer(const QString &providerName, const QString &containerName, EVP_PKEY *key,
                               const QByteArray &password, const QByteArray &certDer, int keySpec)
{
    checkName(containerName, "container");
    const QString folder = installedProviderFolder(providerName);
    if (!containerIn(folder, containerName).isEmpty())
        fail(KeyStoreCode::NTE_EXISTS, QStringLiteral("Контейнер \"%1\" уже существует").arg(containerName));
    // The key never rests on disk in the clear.
    if (password.isEmpty())
        fail(KeyStoreCode::NTE_PERM, QStringLiteral("Пароль контейнера не задан"));
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (PEM_write_bio_PKCS8PrivateKey(bio.get(), key, EVP_aes_256_cbc(), password.constData(), int(password.size()),
                                      nullptr, nullptr)
        != 1)
        fail(KeyStoreCode::NTE_FAIL, QStringLiteral("Не удалось зашифровать ключ"));
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    const QString path = folder + QLatin1Char('/') + nextNumber(numbered(folder));
    if (!QDir().mkpath(path))
        fail(KeyStoreCode::NTE_FAIL, QStringLiteral("Не удалось создать %1").arg(path));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    writeFile(path + QLatin1Char('/') + kKeyFile, QByteArray(data, int(n)), true);
    if (!certDer.isEmpty())
        writeFile(path + QLatin1Char('/') + kCertFile, certDer);
    // Written last: a container becomes visible only once complete.
    writeProps(path + QLatin1Char('/') + kContainerFile,
               {{QStringLiteral("Name"), containerName}, {QStringLiteral("KeySpec"), QString::number(keySpecOf(keySpec))}});
}

QString KeyStore::storeFolder(const QString &store, KeyStoreLocation location) const
{
    // Only the stores the system has; the name never reaches the path otherwise.
    static const char *const names[] = {"MY", "ROOT", "CA"};
    for (const char *n : names) {
        if (store.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return m_root + QStringLiteral("/stores/")
                   + (location == KeyStoreLocation::LocalMachine ? QStringLiteral("LocalMachine")
                                                                 : QStringLiteral("CurrentUser"))
                   + QLatin1Char('/') + QLatin1String(n);
    }
    fail(KeyStoreCode::CRYPT_E_NOT_FOUND, QStringLiteral("Хранилище сертификатов \"%1\" не существует").arg(store));
}

std::vector<KeyStoreCertificate> KeyStore::Certificates(const QString &store, KeyStoreLocation location) const
{
    const QString folder = storeFolder(store, location);
    std::vector<KeyStoreCertificate> out;
    for (const QString &n : numbered(folder, QStringLiteral(".der"))) {
        QFile f(folder + QLatin1Char('/') + n + QStringLiteral(".der"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        KeyStoreCertificate c;
        c.Der = f.readAll();
        c.Id = n;
        const QString linkPath = folder + QLatin1Char('/') + n + QStringLiteral(".link");
        if (QFileInfo::exists(linkPath)) {
            const auto props = readProps(linkPath);
            KeyStoreLink link;
            link.ContainerName = props.value(QStringLiteral("Container"));
            link.ProviderName = props.value(QStringLiteral("Provider"));
            link.ProviderType = props.value(QStringLiteral("ProviderType")).toInt();
            link.KeySpec = keySpecOf(props.value(QStringLiteral("KeySpec")).toInt());
            if (!link.ContainerName.isEmpty())
                c.Link = link;
        }
        out.push_back(std::move(c));
    }
    return out;
}

QString KeyStore::AddCertificate(const QString &store, const QByteArray &der, const std::optional<KeyStoreLink> &link,
                                 KeyStoreLocation location)
{
    const QString folder = storeFolder(store, location);
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    X509 *x = d2i_X509(nullptr, &p, long(der.size()));
    if (!x)
        fail(KeyStoreCode::CRYPT_E_BAD_ENCODE, QStringLiteral("Сертификат не разобран"));
    X509_free(x);
    if (!QDir().mkpath(folder))
        fail(KeyStoreCode::NTE_FAIL, QStringLiteral("Не удалось создать %1").arg(folder));
    const QString id = nextNumber(numbered(folder, QStringLiteral(".der")));
    if (link) {
        checkName(link->ContainerName, "container");
        checkName(link->ProviderName, "provider");
        writeProps(folder + QLatin1Char('/') + id + QStringLiteral(".link"),
                   {{QStringLiteral("Container"), link->ContainerName},
                    {QStringLiteral("Provider"), link->ProviderName},
                    {QStringLiteral("ProviderType"), QString::number(link->ProviderType)},
                    {QStringLiteral("KeySpec"), QString::number(keySpecOf(link->KeySpec))}});
    }
    writeFile(folder + QLatin1Char('/') + id + QStringLiteral(".der"), der);
    return id;
}

QString KeyStore::CrlFolder() const
{
    return m_root + QStringLiteral("/crl");
}

std::vector<QByteArray> KeyStore::Crls() const
{
    std::vector<QByteArray> out;
    const QDir dir(CrlFolder());
    for (const QString &name : dir.entryList({QStringLiteral("*.crl")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out.push_back(f.readAll());
    }
    return out;
}

QString KeyStore::AddCrl(const QByteArray &crl)
{
    if (!QDir().mkpath(CrlFolder()))
        fail(KeyStoreCode::NTE_FAIL, QStringLiteral("Не удалось создать %1").arg(CrlFolder()));
    const QString path = CrlFolder() + QLatin1Char('/') + nextNumber(numbered(CrlFolder(), QStringLiteral(".crl")))
                         + QStringLiteral(".crl");
    writeFile(path, crl);
    return path;
}

QString CertificateDigestOid(const QByteArray &certDer)
{
    const auto *p = reinterpret_cast<const unsigned char *>(certDer.constData());
    std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, long(certDer.size())), X509_free);
    if (!cert) {
        ERR_clear_error();
        return {};
    }
    int md = NID_undef, pk = NID_undef;
    if (!OBJ_find_sigid_algs(X509_get_signature_nid(cert.get()), &md, &pk) || md == NID_undef)
        return {};
    char buf[128];
    OBJ_obj2txt(buf, sizeof buf, OBJ_nid2obj(md), 1);
    return QString::fromLatin1(buf);
}

QByteArray SignDetachedCms(EVP_PKEY *key, const QByteArray &certDer, const QByteArray &content,
                           const QDateTime &signingTime, const QString &digestOid)
{
    const auto *p = reinterpret_cast<const unsigned char *>(certDer.constData());
    std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, long(certDer.size())), X509_free);
    if (!cert)
        fail(KeyStoreCode::CRYPT_E_BAD_ENCODE, QStringLiteral("Сертификат не разобран"));
    if (X509_check_private_key(cert.get(), key) != 1)
        fail(KeyStoreCode::NTE_NO_KEY, QStringLiteral("Ключ контейнера не соответствует сертификату"));
    const QString oid = digestOid.isEmpty() ? CertificateDigestOid(certDer) : digestOid;
    const EVP_MD *md = nullptr;
    if (!oid.isEmpty()) {
        std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)> obj(OBJ_txt2obj(oid.toLatin1().constData(), 1),
                                                                      ASN1_OBJECT_free);
        md = obj ? EVP_get_digestbyobj(obj.get()) : nullptr;
        if (!md)
            fail(KeyStoreCode::CRYPT_E_UNKNOWN_ALGO, QStringLiteral("Неизвестный алгоритм хэширования %1").arg(oid));
    }
    const int flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
        CMS_sign(nullptr, nullptr, nullptr, nullptr, flags), CMS_ContentInfo_free);
    if (!cms)
        fail(KeyStoreCode::NTE_FAIL, QStringLiteral("CMS_sign"));
    CMS_SignerInfo *si = CMS_add1_signer(cms.get(), cert.get(), key, md, flags);
    if (!si)
        fail(KeyStoreCode::NTE_FAIL, QStringLiteral("CMS_add1_signer"));
    // The time's fields go in as they are: no time-zone shift.
    const QDateTime fields(signingTime.date(), signingTime.time(), Qt::UTC);
    std::unique_ptr<ASN1_TIME, decltype(&ASN1_TIME_free)> t(ASN1_TIME_set(nullptr, time_t(fields.toSecsSinceEpoch())),
                                                           ASN1_TIME_free);
    if (!t || CMS_signed_add1_attr_by_NID(si, NID_pkcs9_signingTime, t->type, t.get(), -1) != 1)
        fail(KeyStoreCode::NTE_FAIL, QStringLiteral("signingTime"));
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(content.constData(), int(content.size())), BIO_free);
    if (CMS_final(cms.get(), in.get(), nullptr, flags) != 1)
        fail(KeyStoreCode::NTE_FAIL, QStringLiteral("CMS_final"));
    unsigned char *der = nullptr;
    const int n = i2d_CMS_ContentInfo(cms.get(), &der);
    if (n <= 0)
        fail(KeyStoreCode::NTE_FAIL, QStringLiteral("i2d_CMS_ContentInfo"));
    QByteArray out(reinterpret_cast<const char *>(der), n);
    OPENSSL_free(der);
    return out;
}

} // namespace tramelo
