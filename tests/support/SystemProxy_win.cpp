/*
 * Saves the current user's stored default connection settings, replaces them with a blob naming
 * the given proxy or none, and on destruction writes the saved value back or deletes the value
 * when there was none. Registry failures are passed over without error.
 */
#include "support/SystemProxy.h"

#include <windows.h>

namespace tramelo::test {

namespace {

const wchar_t kConnections[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
const wchar_t kValue[] = L"DefaultConnectionSettings";

// Writes a 32-bit value little-endian, as each field of the blob is laid out: 1 becomes 01 00 00
// 00.
void appendDword(QByteArray &blob, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        blob.append(char((v >> (8 * i)) & 0xFF));
}

// A text field is its length as a 32-bit value followed by the bytes, with no terminator.
void appendText(QByteArray &blob, const QByteArray &text)
{
    appendDword(blob, quint32(text.size()));
    blob.append(text);
}

} // namespace

struct SystemProxyScope::Saved {
    bool had = false;
    QByteArray value;
};

// The Internet options keep the connection settings in one binary value:
// version, change counter, flags (1 direct, 2 named proxy, 4 configuration
// script, 8 automatic detection), then proxy, bypass list and script address,
// each as a length and 8-bit text.
SystemProxyScope::SystemProxyScope(const QString &hostPort) : m_saved(std::make_unique<Saved>())
{
    DWORD size = 0;
    // The first call passes no buffer and only learns the size; had stays false when the value is
    // absent or the second read fails, so the destructor then deletes the value.
    if (RegGetValueW(HKEY_CURRENT_USER, kConnections, kValue, RRF_RT_REG_BINARY, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        m_saved->value.resize(qsizetype(size));
        m_saved->had = RegGetValueW(HKEY_CURRENT_USER, kConnections, kValue, RRF_RT_REG_BINARY, nullptr,
                                    m_saved->value.data(), &size)
                       == ERROR_SUCCESS;
    }
    QByteArray blob;
    // The version field, then the change counter.
    appendDword(blob, 0x46);
    appendDword(blob, 1);
    // Flags 1 alone when no proxy is given, 1 | 2 = 3 when a host and port are named.
    appendDword(blob, hostPort.isEmpty() ? 1 : 1 | 2);
    appendText(blob, hostPort.toLatin1());
    // The bypass entry <-loopback> keeps loopback addresses from being exempt, so they go through
    // the proxy as well.
    appendText(blob, hostPort.isEmpty() ? QByteArray() : QByteArray("<-loopback>"));
    // An empty configuration script address.
    appendText(blob, {});
    // Thirty-two zero bytes follow the three texts.
    blob.append(32, '\0');
    HKEY key;
    // When the key cannot be opened or created the settings stay as they were.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr)
        == ERROR_SUCCESS) {
        RegSetValueExW(key, kValue, 0, REG_BINARY, reinterpret_cast<const BYTE *>(blob.constData()), DWORD(blob.size()));
        RegCloseKey(key);
    }
}

SystemProxyScope::~SystemProxyScope()
{
    HKEY key;
    // When the key cannot be opened nothing is restored.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kConnections, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    if (m_saved->had)
        RegSetValueExW(key, kValue, 0, REG_BINARY, reinterpret_cast<const BYTE *>(m_saved->value.constData()),
                       DWORD(m_saved->value.size()));
    else
        RegDeleteValueW(key, kValue);
    RegCloseKey(key);
}

} // namespace tramelo::test
