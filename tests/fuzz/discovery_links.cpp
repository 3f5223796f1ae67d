// The discovery window's texts: the tips box finds the links in a line, and a
// mailto: link gets the prepared message appended. The first input byte
// splits the rest into the line and the link.
#include "FuzzSupport.h"
#include "discovery/RovianDialogRules.h"
#include "discovery/gui/RichEditURL.h"

#include <QApplication>

using namespace tramelo;
using namespace tramelo::rovian;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString all = QString::fromUtf8(fuzz::bytes(data + 1, size - 1));
    const qsizetype cut = qsizetype(data[0]) * all.size() / 256;
    const QString line = all.left(cut);
    const QString link = all.mid(cut);

    static TRichEditURL box;
    box.clearText();
    box.appendLine(line, int(data[0] % 8));
    for (const QString &found : box.links()) {
        if (isMailtoLink(found))
            (void)mailtoWithMessage(found, {});
    }

    MailContext context;
    context.errorMessage = line;
    context.urls = {link, line};
    context.caption = link;
    if (isMailtoLink(link))
        (void)mailtoWithMessage(link, context);
    return 0;
}
