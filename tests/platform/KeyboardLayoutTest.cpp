#include "platform/KeyboardLayout.h"

#include <gtest/gtest.h>

using namespace tramelo;

// The layer stands in for the desktop: what is activated is what is reported
// as active, and a name that is no layout changes nothing.
TEST(KeyboardLayout, ActivatesWellFormedNamesOnly)
{
    ASSERT_TRUE(KeyboardLayout::activate(QString::fromLatin1(KeyboardLayout::kRussian)));
    KeyboardLayout::clearActivations();
    const struct {
        QString name;
        bool accepted;
        QString active; // afterwards
    } cases[] = {
        {"00000409", true, "00000409"},
        {"0000040c", true, "0000040C"},
        {"", false, "0000040C"},
        {"419", false, "0000040C"},
        {"0000041G", false, "0000040C"},
        {"000004190", false, "0000040C"},
        {"00000419", true, "00000419"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KeyboardLayout::activate(c.name), c.accepted) << c.name.toStdString();
        EXPECT_EQ(KeyboardLayout::activeName(), c.active) << c.name.toStdString();
    }
    EXPECT_EQ(KeyboardLayout::activations(), (QStringList{"00000409", "0000040C", "00000419"}));
}
