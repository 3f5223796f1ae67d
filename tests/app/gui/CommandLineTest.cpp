// The client's --help and --version answer without a display.
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

using namespace tramelo::test;

namespace {

// Keeps an environment variable changed while the object lives; the client
// started meanwhile inherits it.
struct EnvChange {
    EnvChange(const char *name, const char *value) : name(name), old(qgetenv(name)), had(qEnvironmentVariableIsSet(name))
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvChange()
    {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }
    const char *name;
    QByteArray old;
    bool had;
};

} // namespace

TEST(CommandLine, HelpAndVersionNeedNoDisplay)
{
    // The platform a desktop would use, with no display to open.
    const EnvChange platform("QT_QPA_PLATFORM", "xcb"), display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
    const struct {
        const char *option;
        const char *says;
    } cases[] = {
        {"--help", "--screenshot"},
        {"-h", "--version"},
        {"--version", "1.0.22.2"},
    };
    for (const auto &c : cases) {
        const ProgramRun r = runProgram(QStringLiteral("tramelo"), {QString::fromLatin1(c.option)});
        EXPECT_EQ(r.exitCode, 0) << c.option << ": " << qPrintable(r.err);
        EXPECT_TRUE(r.out.contains(QLatin1String(c.says))) << c.option << ": " << qPrintable(r.out);
    }
}
