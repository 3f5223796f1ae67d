/*
 * Maps an HTTP status, or when the status is not one it knows the transport's own message, to the
 * Russian text shown to the user. The variant picks the wording for the calling feature.
 */
#include "discovery/HttpErrorText.h"

namespace tramelo {

QString HttpErrorText(int status, const QString &transportMessage, HttpErrorVariant variant)
{
    // Only 400 and 502 read this flag; every other listed status has one wording for all variants.
    const bool update = variant == HttpErrorVariant::Update;
    switch (status) {
    case 400:
        return update ? QStringLiteral("Некорректный запрос") : QStringLiteral("Плохой запрос");
    case 401:
        return QStringLiteral("Не авторизован");
    case 403:
        return QStringLiteral("Запрещено");
    case 404:
        return QStringLiteral("Ресурс не найден");
    case 407:
        return QStringLiteral("Необходима авторизация прокси");
    case 408:
        return QStringLiteral("Время ожидания истекло");
    case 500:
        return QStringLiteral("Внутренняя ошибка сервера");
    case 502:
        return update ? QStringLiteral("Некорректный шлюз") : QStringLiteral("Плохой шлюз");
    case 503:
        return QStringLiteral("Сервис недоступен");
    default:
        break;
    }
    // Statuses not listed, including 0 when no answer came, fall through to the transport message.
    // It is matched case-insensitively by lowercasing, and returned unchanged when unrecognised.
    const QString lower = transportMessage.toLower();
    if (lower.contains(QLatin1String("a connection with the server could not be established")))
        return QStringLiteral("Невозможно установить соединение с сервером");
    // Only Discovery translates a reset connection; Login and Update get the English message as it
    // came.
    if (variant == HttpErrorVariant::Discovery && lower.contains(QLatin1String("the connection with the server was reset")))
        return QStringLiteral("Соединение с сервером было сброшено");
    return transportMessage;
}

} // namespace tramelo
