#include "platform/gui/PasswordEdit.h"

#include <QLineEdit>
#include <QProxyStyle>

namespace tramelo {

namespace {

// The application's style with "*" as the password character. The style is
// taken by name so that the proxy owns its own instance.
class AsteriskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void maskWithAsterisks(QLineEdit *edit)
{
    edit->setEchoMode(QLineEdit::Password);
    // Owned by the edit, so it never outlives the application's style.
    auto *style = new AsteriskStyle;
    style->setParent(edit);
    edit->setStyle(style);
}

} // namespace tramelo
