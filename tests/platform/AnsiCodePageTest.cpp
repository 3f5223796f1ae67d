// The system's 8-bit code page (Windows-1251), the same through iconv on
// Linux and through the system's conversion on Windows: what it holds goes
// through, everything else becomes one "?" per character.
#include "platform/AnsiCodePage.h"

#include <gtest/gtest.h>

using namespace tramelo;

TEST(AnsiCodePage, Windows1251BothWays)
{
    const struct {
        const char *name;
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"latin", QStringLiteral("demo 123"), "demo 123"},
        {"cyrillic", QStringLiteral("Пароль ёЁ"), "\xCF\xE0\xF0\xEE\xEB\xFC \xB8\xA8"},
        {"signs of the code page", QStringLiteral("№ € «»"), "\xB9 \x88 \xAB\xBB"},
        {"empty", QString(), QByteArray()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(toAnsi(c.text), c.bytes) << c.name;
        EXPECT_EQ(fromAnsi(c.bytes), c.text) << c.name;
    }
}

TEST(AnsiCodePage, WhatTheCodePageCannotHoldBecomesOneQuestionMark)
{
    const struct {
        const char *name;
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"latin with a macron, no best fit", QStringLiteral("ā"), "?"},
        {"chinese", QStringLiteral("価格"), "??"},
        {"beyond the basic plane", QStringLiteral("a\U0001F600b"), "a?b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toAnsi(c.text), c.bytes) << c.name;
    // The one byte the code page leaves undefined.
    EXPECT_EQ(fromAnsi("a\x98z"), QStringLiteral("a?z"));
    EXPECT_EQ(throughAnsi(QStringLiteral("Счёт ā")), QStringLiteral("Счёт ?"));
}
